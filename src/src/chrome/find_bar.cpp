#include <zubapp/chrome.hpp>

#include <zub_pieces/leaves/progress.hpp>

namespace zubapp::chrome {

// FIXME: seam until the find bar lands.
zub_core::build::AnyPiece find_bar(browser::Browser) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }

} // namespace zubapp::chrome
