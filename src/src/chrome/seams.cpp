#include "chrome/seams.hpp"

#include <zub_piece_settings/install.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/progress.hpp>

namespace zubapp::chrome::seams {

namespace {

// A bar not built yet takes no room in the window's column; a bare spacer
// would grow and push the page down.
zub_core::build::AnyPiece no_bar() { return zub_pieces::decorators::Decorated(zub_pieces::leaves::spacer()).height(0.0).any(); }

} // namespace

void open_settings() { static_cast<void>(zub_piece_settings::open()); }

zub_core::build::AnyPiece phone_top(browser::Browser) { return no_bar(); }
zub_core::build::AnyPiece phone_bottom(browser::Browser) { return no_bar(); }

} // namespace zubapp::chrome::seams
