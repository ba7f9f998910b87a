#include "seams.hpp"

#include <zub_core/system/system.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/menus/menu_button.hpp>

namespace zub_piece_settings::seams {

namespace {

namespace deco = zub_pieces::decorators;
namespace leaves = zub_pieces::leaves;
using zub_pieces::containers::Column;
template <class C>
using HRow = zub_pieces::containers::Row<C>;
using Style = zub_spec::TextFontKind::Style;
using Pieces = std::vector<AnyPiece>;

AnyPiece footnote(const TextSource& text)
{
    return AnyPiece::make(leaves::Label(text).font(zub_spec::TextFontKind { Style::Footnote }).secondary().wraps(true));
}

} // namespace

AnyPiece form(std::vector<AnyPiece> children)
{
    return AnyPiece::make(Column<Pieces>(std::move(children)).spacing(16.0));
}

AnyPiece form_section(std::vector<AnyPiece> rows, std::optional<TextSource> title, std::optional<TextSource> footer)
{
    Pieces parts;
    if (title)
        parts.push_back(footnote(*title));
    parts.push_back(deco::Decorated(Column<Pieces>(std::move(rows)).spacing(10.0))
                        .padding(12.0)
                        .grow(deco::GrowAxis::Horizontal)
                        .background([] { return zub_core::system_color(zub_spec::SystemColor::ControlBackground); })
                        .corner_radius(10.0)
                        .any());
    if (footer)
        parts.push_back(footnote(*footer));
    return deco::Decorated(Column<Pieces>(std::move(parts)).spacing(6.0)).grow(deco::GrowAxis::Horizontal).any();
}

AnyPiece picker(Signal<std::size_t> selection, std::vector<TextSource> labels, bool segmented, Reactive<bool> enabled)
{
    if (segmented) {
        Pieces buttons;
        for (std::size_t i = 0; i < labels.size(); ++i)
            buttons.push_back(AnyPiece::make(leaves::Button(labels[i])
                                                 .selected([selection, i] { return selection.get() == i; })
                                                 .enabled(enabled)
                                                 .action([selection, i] { selection.set_if_changed(i); })));
        return AnyPiece::make(HRow<Pieces>(std::move(buttons)).spacing(0.0));
    }
    TextSource shown = TextSource::dynamic([selection, labels] {
        std::size_t at = selection.get();
        return at < labels.size() ? labels[at].resolve() : std::string();
    });
    std::vector<zub_pieces::menus::MenuEntry> entries;
    for (std::size_t i = 0; i < labels.size(); ++i)
        entries.push_back(zub_pieces::menus::menu_entry(labels[i])
                              .checked([selection, i] { return selection.get() == i; })
                              .action([selection, i] { selection.set_if_changed(i); }));
    return AnyPiece::make(
        zub_pieces::menus::MenuButton(leaves::Button(shown), zub_pieces::menus::into_menu_source(std::move(entries))).enabled(enabled));
}

} // namespace zub_piece_settings::seams
