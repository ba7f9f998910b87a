#include <zub_pieces/leaves/button.hpp>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::leaves {

namespace props = zub_spec::props;
using zub_geometry::Color;

namespace {

void patch_button(RNode node, props::ButtonPatch patch, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(patch), remeasure); });
}

props::ImagePlacement placement_of(bool icon_only)
{
    return icon_only ? props::ImagePlacement::ImageOnly : props::ImagePlacement::Leading;
}

} // namespace

Button Button::image(std::string name) &&
{
    m_icon_fn = nullptr;
    m_icon = zub_spec::Icon::named(std::move(name));
    return std::move(*this);
}

Button Button::image(const zub_spec::resource::VectorName& name) &&
{
    return std::move(*this).image(zub_spec::resource::ImageName::from(name).text());
}

Button Button::compact() &&
{
    if (m_style.kind != props::ButtonStyleSpec::Kind::Borderless)
        m_style = props::ButtonStyleSpec { props::ButtonStyleSpec::Kind::Compact, {} };
    return std::move(*this);
}

Button Button::style(props::ButtonStyleSpec style) &&
{
    m_style = style;
    return std::move(*this);
}

Button Button::icon_only(bool on) &&
{
    m_icon_only = on;
    return std::move(*this);
}

RNode Button::build(BuildCx& cx) &&
{
    std::string title = m_title.initial();
    props::ButtonStyleSpec style = m_tint ? props::ButtonStyleSpec::tinted(m_tint->get_untracked()) : m_style;
    std::optional<zub_spec::Icon> icon = m_icon;
    if (m_icon_fn)
        icon = zub_reactive::untrack([&] { return m_icon_fn(); });

    props::ButtonProps record;
    record.style = style;
    record.title = title;
    record.image = icon;
    record.placement = placement_of(m_icon_only);
    record.enabled = m_enabled.get_untracked();
    record.selected = m_selected.get_untracked();
    RNode node = cx.leaf("zub.button", record, zub_core::build::Flex {});

    if (m_selected.is_dynamic()) {
        zub_reactive::bind([f = m_selected.callback()] { return f(); },
                           [node](bool on) { patch_button(node, { props::ButtonPatch::Selected { on } }, false); });
    }
    if (m_tint && m_tint->is_dynamic()) {
        zub_reactive::bind([f = m_tint->callback()] { return f(); }, [node](Color tint) {
            patch_button(node, { props::ButtonPatch::Style { props::ButtonStyleSpec::tinted(tint) } }, false);
        });
    }
    if (m_enabled.is_dynamic()) {
        zub_reactive::bind([f = m_enabled.callback()] { return f(); },
                           [node](bool on) { patch_button(node, { props::ButtonPatch::Enabled { on } }, false); });
    }
    if (m_action) {
        cx.on(node, [action = m_action, enabled = m_enabled](const zub_spec::Event& event) {
            if (event.is<zub_spec::events::Pressed>() && enabled.get())
                action();
        });
    }

    if (!m_icon && !m_icon_fn) {
        std::move(m_title).bind_to(
            node,
            [](std::string next) -> std::any { return props::ButtonPatch { props::ButtonPatch::Title { std::move(next) } }; },
            true);
    } else if (m_title.is_dynamic() || m_icon_fn) {
        props::ButtonContent seed { std::move(title), icon, placement_of(m_icon_only) };
        zub_reactive::bind_seeded(
            std::move(seed),
            [title_source = m_title, fixed = m_icon, icon_fn = m_icon_fn, placement = placement_of(m_icon_only)] {
                return props::ButtonContent { title_source.resolve(), icon_fn ? icon_fn() : fixed, placement };
            },
            [node](props::ButtonContent content) {
                patch_button(node, { props::ButtonPatch::Content { std::move(content) } }, true);
            });
    }
    return node;
}

} // namespace zub_pieces::leaves
