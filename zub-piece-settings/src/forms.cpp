#include "forms.hpp"

#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/forms/forms.hpp>
#include <zub_pieces/inputs/picker.hpp>

namespace zub_piece_settings::forms {

AnyPiece form(std::vector<AnyPiece> children) { return AnyPiece::make(zub_pieces::forms::Form(std::move(children))); }

AnyPiece empty_column() { return AnyPiece::make(zub_pieces::containers::Column<std::vector<AnyPiece>>({})); }

AnyPiece form_section(std::vector<AnyPiece> rows, std::optional<TextSource> title, std::optional<TextSource> footer)
{
    zub_pieces::forms::FormSection section(std::move(rows));
    if (title)
        section = std::move(section).title(std::move(*title));
    if (footer)
        section = std::move(section).footer(std::move(*footer));
    return AnyPiece::make(std::move(section));
}

AnyPiece picker(Signal<std::size_t> selection, std::vector<TextSource> labels, bool segmented, Reactive<bool> enabled)
{
    // The options are the positions, so a localized label keeps following the language.
    zub_pieces::inputs::OptionList options;
    for (std::size_t i = 0; i < labels.size(); ++i)
        options.emplace_back(i, std::move(labels[i]));
    using Style = zub_pieces::inputs::PickerStyle;
    return AnyPiece::make(zub_pieces::inputs::picker(zub_pieces::inputs::PickerSelection(selection), std::move(options))
                              .style(segmented ? Style::Segmented : Style::Menu)
                              .enabled(std::move(enabled)));
}

} // namespace zub_piece_settings::forms
