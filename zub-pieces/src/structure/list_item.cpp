#include <zub_pieces/structure/list_item.hpp>

#include <vector>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/image/image.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::structure {

namespace props = zub_spec::props;
using zub_core::build::AnyPiece;
using zub_spec::resource::VectorName;

namespace {

// The check mark's symbol, whose platform name is "checkmark".
constexpr auto CHECK_MARK = zub_spec::Symbol(43);

void patch(RNode node, props::ListItemPatch p, bool remeasure)
{
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, std::move(p), remeasure); });
}

zub_spec::Bytes outline_bytes(zub_spec::Symbol symbol)
{
    std::optional<std::string> svg = zub_spec::outline_svg(symbol);
    return svg ? zub_spec::Bytes(svg->begin(), svg->end()) : zub_spec::Bytes {};
}

} // namespace

zub_spec::Icon ItemIcon::spec(bool tracked) const
{
    if (const auto* s = std::get_if<zub_spec::Symbol>(&value))
        return zub_spec::Icon::symbol(*s);
    const auto& name = std::get<canvas::Reactive<VectorName>>(value);
    VectorName n = tracked ? name.get() : name.get_untracked();
    return zub_spec::Icon::named(std::string(n.text()));
}

bool ItemIcon::is_computed() const
{
    const auto* name = std::get_if<canvas::Reactive<VectorName>>(&value);
    return name && name->is_dynamic();
}

RNode ListItem::build(BuildCx& cx) &&
{
    if (zub_core::tree::capability(zub_spec::Cap::ListItem) == zub_spec::Support::Native)
        return std::move(*this).build_native(cx);
    return std::move(*this).build_composed(cx);
}

RNode ListItem::build_native(BuildCx& cx) &&
{
    props::ListItemProps p;
    p.title = m_title.initial();
    p.subtitle = m_subtitle ? m_subtitle->initial() : std::string();
    p.detail = m_detail ? m_detail->initial() : std::string();
    if (m_icon)
        p.image = m_icon->spec(false);
    if (m_tint)
        p.tint = m_tint->get_untracked();
    p.selected = m_check_mark && m_check_mark->get_untracked();
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    const RNode node = cx.leaf(zub_spec::kind_key(zub_spec::Builtin::ListItem), p, flex);

    // Computed texts patch the node when they change, and it is measured again.
    std::move(m_title).bind_to(node, [](std::string t) { return std::any(props::ListItemPatch { props::ListItemPatch::Title { std::move(t) } }); }, true);
    if (m_subtitle)
        std::move(*m_subtitle).bind_to(node, [](std::string t) { return std::any(props::ListItemPatch { props::ListItemPatch::Subtitle { std::move(t) } }); }, true);
    if (m_detail)
        std::move(*m_detail).bind_to(node, [](std::string t) { return std::any(props::ListItemPatch { props::ListItemPatch::Detail { std::move(t) } }); }, true);
    if (m_icon && m_icon->is_computed() && p.image) {
        zub_reactive::bind_seeded(*p.image, [icon = *m_icon] { return icon.spec(true); }, [node](zub_spec::Icon icon) {
            patch(node, props::ListItemPatch { props::ListItemPatch::Image { std::move(icon) } }, false);
        });
    }
    if (m_tint && p.tint)
        canvas::bind_reactive(*m_tint, *p.tint, [node](zub_geometry::Color c) {
            patch(node, props::ListItemPatch { props::ListItemPatch::Tint { c } }, false);
        });
    if (m_check_mark)
        canvas::bind_reactive(*m_check_mark, p.selected, [node](bool on) {
            patch(node, props::ListItemPatch { props::ListItemPatch::Selected { on } }, true);
        });
    return node;
}

RNode ListItem::build_composed(BuildCx& cx) &&
{
    using decorators::Decorated;
    std::vector<AnyPiece> parts;
    // The icon, 20 × 20; a symbol ignores the tint.
    if (m_icon) {
        if (const auto* s = std::get_if<zub_spec::Symbol>(&m_icon->value)) {
            if (zub_spec::outline_svg(*s))
                parts.push_back(Decorated(image::image(outline_bytes(*s))).width(20.0).height(20.0).any());
            else
                parts.push_back(Decorated(leaves::spacer()).width(20.0).height(20.0).any());
        } else {
            auto name = std::get<canvas::Reactive<VectorName>>(m_icon->value);
            auto vec = image::vector([name] { return name.get(); });
            if (m_tint)
                vec = std::move(vec).tint([tint = *m_tint] { return tint.get(); });
            parts.push_back(Decorated(std::move(vec)).width(20.0).height(20.0).any());
        }
    }
    // The text column.
    using Style = zub_spec::TextFontKind::Style;
    std::vector<AnyPiece> texts;
    texts.push_back(AnyPiece(leaves::label(m_title).font({ Style::Body })));
    if (m_subtitle)
        texts.push_back(AnyPiece(leaves::label(*m_subtitle).font({ Style::Footnote }).secondary()));
    parts.push_back(Decorated(containers::Column(std::move(texts)).spacing(2.0).align(containers::CrossAlignment::Start))
                        .grow(decorators::GrowAxis::Horizontal)
                        .any());
    // The detail.
    if (m_detail)
        parts.push_back(AnyPiece(leaves::label(*m_detail).font({ Style::Body }).secondary()));
    // The check mark, shown while its value is true.
    if (m_check_mark) {
        parts.push_back(AnyPiece(when([shown = *m_check_mark] { return shown.get(); },
                                      [] { return Decorated(image::image(outline_bytes(CHECK_MARK))).width(16.0).height(16.0); })));
    }
    // The row, its accessibility state following the check mark.
    auto row = Decorated(containers::Row(std::move(parts)).spacing(12.0).align(containers::CrossAlignment::Center))
                   .grow(decorators::GrowAxis::Horizontal);
    if (!m_check_mark)
        return std::move(row).build(cx);
    return std::move(row).a11y([shown = *m_check_mark](decorators::A11yBuilder b) { return std::move(b).selected(shown); }).build(cx);
}

} // namespace zub_pieces::structure
