#include <zub_pieces/decorators/identity_ops.hpp>

#include <string>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::decorators {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

void set_id_on_target(RNode node, std::string_view text)
{
    with_tree([&](TreeOps& tree) {
        RNode target = tree.element_target(node);
        tree.set_id(target, std::string(text));
    });
}

zub_spec::A11yProps label_patch(std::string text)
{
    zub_spec::A11yProps p;
    p.label = std::move(text);
    return p;
}
zub_spec::A11yProps help_patch(std::string text)
{
    zub_spec::A11yProps p;
    p.hint = std::move(text);
    return p;
}
zub_spec::A11yProps value_patch(std::string text)
{
    zub_spec::A11yProps p;
    p.value = std::move(text);
    return p;
}

void set_a11y(RNode node, const zub_spec::A11yProps& props)
{
    with_tree([&](TreeOps& tree) { tree.set_a11y(node, props); });
}

} // namespace

A11yBuilder::Split A11yBuilder::split() &&
{
    Split out;
    out.initial = props;
    if (m_selected) {
        out.initial.selected = m_selected->get_untracked();
        if (m_selected->is_dynamic())
            out.selected = m_selected->callback();
    }
    auto take = [&out](std::optional<TextSource>& source, std::optional<std::string>& field,
                       zub_spec::A11yProps (*patch)(std::string)) {
        if (!source)
            return;
        field = source->initial();
        if (source->is_dynamic())
            out.texts.push_back(DynamicText { std::move(*source), patch });
    };
    take(m_label, out.initial.label, &label_patch);
    take(m_help, out.initial.hint, &help_patch);
    take(m_value, out.initial.value, &value_patch);
    return out;
}

NodeOp op_id(ElementId id)
{
    return [id](RNode node) { set_id_on_target(node, id.text()); };
}

NodeOp op_id_of(zub_base::SharedFunction<ElementId()> compute)
{
    return [compute = std::move(compute)](RNode node) {
        zub_reactive::bind([compute] { return compute(); },
                           [node](const ElementId& id) { set_id_on_target(node, id.text()); });
    };
}

WrapOp op_a11y(zub_base::UniqueFunction<A11yBuilder(A11yBuilder)> fill)
{
    return [fill = std::move(fill)](Builder content) mutable -> Builder {
        return [fill = std::move(fill), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            A11yBuilder::Split split = fill(A11yBuilder {}).split();
            set_a11y(node, split.initial);
            if (split.selected) {
                bool seed = split.initial.selected.value_or(false);
                zub_reactive::bind_seeded(seed, [read = *split.selected] { return read(); }, [node](bool selected) {
                    zub_spec::A11yProps patch;
                    patch.selected = selected;
                    set_a11y(node, patch);
                });
            }
            for (A11yBuilder::DynamicText& text : split.texts) {
                std::string seed = text.source.initial();
                zub_reactive::bind_seeded(std::move(seed), [source = text.source] { return source.resolve(); },
                                          [node, patch = text.patch](std::string value) {
                                              set_a11y(node, patch(std::move(value)));
                                          });
            }
            return node;
        };
    };
}

WrapOp op_tweak(zub_base::UniqueFunction<void(RNode)> tweak)
{
    return [tweak = std::move(tweak)](Builder content) mutable -> Builder {
        return [tweak = std::move(tweak), content = std::move(content)](BuildCx& cx) mutable {
            RNode node = content(cx);
            content = nullptr;
            // Outside any borrow: the tweak may reach the tree itself.
            tweak(node);
            with_tree([&](TreeOps& tree) { tree.note_node_tweaked(node); });
            return node;
        };
    };
}

} // namespace zub_pieces::decorators
