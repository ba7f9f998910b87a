#include <zub_pieces/combobox/combobox.hpp>

#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/control_props.hpp>

namespace zub_pieces::combobox {

namespace props = zub_spec::props;

namespace {
void patch(RNode node, props::ComboPatch patch, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
}
} // namespace

zub_spec::Support support() { return zub_core::tree::capability(zub_spec::Cap::ComboBox); }

RNode ComboBox::build(BuildCx& cx) &&
{
    std::vector<std::string> items = m_items.get_untracked();
    std::string text = m_text.get_untracked();
    std::string placeholder = m_placeholder ? m_placeholder->initial() : std::string();
    zub_core::build::Flex flex;
    flex.grows_horizontally = true;
    RNode node = cx.leaf(props::COMBO_KIND, props::ComboProps { items, text, std::move(placeholder) }, flex);

    zub_reactive::bind_seeded(
        std::move(items), [signal = m_items] { return signal.get(); },
        [node](std::vector<std::string> next) { patch(node, props::ComboPatch { props::ComboPatch::Items { std::move(next) } }, true); });

    // The last text the user typed, until the binding sees it come back.
    auto echo = std::make_shared<std::optional<std::string>>();
    zub_reactive::bind_seeded(
        std::move(text), [signal = m_text] { return signal.get(); },
        [node, echo](std::string next) {
            std::optional<std::string> typed = std::exchange(*echo, std::nullopt);
            if (typed == next)
                return; // the field shows it already
            patch(node, props::ComboPatch { props::ComboPatch::Text { std::move(next) } }, false);
        });

    cx.on(node, [echo, items = m_items, text = m_text](const zub_spec::Event& event) {
        if (const auto* typed = event.get_if<zub_spec::events::TextChanged>()) {
            *echo = typed->text;
            text.set(typed->text);
        } else if (const auto* picked = event.get_if<zub_spec::events::Selected>()) {
            // A picked item is patched into the field: the echo stays as it is.
            std::vector<std::string> now = items.get_untracked();
            if (picked->index < now.size())
                text.set(now[picked->index]);
        }
    });
    return node;
}

} // namespace zub_pieces::combobox
