#pragma once

// What the tab strip decides on its own, apart from the chips that show it.

#include <cstddef>
#include <optional>

namespace zubapp::chrome::detail {

// How many chips either way of the selected one a strip of many tabs builds
// at once in a window this wide: as many as the width holds side by side, no
// more than a wide window shows; that many where the width is not known or
// is none yet.
std::ptrdiff_t chips_each_way(std::optional<double> window_width);

} // namespace zubapp::chrome::detail
