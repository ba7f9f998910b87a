#pragma once

// The pieces and reads the site and tab icons share with the strip and the tab cards.

#include <cstdint>
#include <string>

#include <zub_core/build/build.hpp>
#include <zubapp/tab.hpp>

namespace zubapp::chrome::detail {

// The letter in white bold at `text_size` on the site's hue, in a square of `side` with rounded corners.
zub_core::build::AnyPiece monogram_tile(std::string letter, std::uint32_t hue, double side, double text_size, double radius);
// "incognito" for a private tab, else "globe", tinted grey in a square of `side`.
zub_core::build::AnyPiece page_glyph(bool is_private, double side);

// What a tab not built yet shows as its icon: the monogram of its address,
// or the globe or private glyph without one, as a built tab that has not
// loaded its page shows.
zub_core::build::AnyPiece record_icon(const std::string& address, bool is_private, double side);

// A tab's signals go with its content, which can end a moment before the chip
// or card that shows it: what shows a tab asks first.
bool alive(const browser::Tab& tab);
// Tracked: the tab's label, or nothing once the tab is gone.
std::string label_of(const browser::Tab& tab);

} // namespace zubapp::chrome::detail
