#pragma once

// The form and picker pieces the settings pages are drawn with, one function
// per piece, so that every page builds them the same way.

#include <cstddef>
#include <optional>
#include <vector>

#include <zub_piece_settings/row_kind.hpp>

namespace zub_piece_settings::forms {

AnyPiece form(std::vector<AnyPiece> children);
// A column with nothing in it, where a page has nothing to show.
AnyPiece empty_column();
// A card of rows with an optional title above it and footer below it.
AnyPiece form_section(std::vector<AnyPiece> rows, std::optional<TextSource> title, std::optional<TextSource> footer);
// One of the labelled options, always one selected: a pop-up menu, or a segmented control.
AnyPiece picker(Signal<std::size_t> selection, std::vector<TextSource> labels, bool segmented, Reactive<bool> enabled);
// Keeps the title of the window being built at the text, in the current language.
void title_window(TextSource title);

} // namespace zub_piece_settings::forms
