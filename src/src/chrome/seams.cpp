#include "chrome/seams.hpp"

#include <zub_piece_settings/install.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_reactive/main_thread.hpp>

namespace zubapp::chrome::seams {

namespace {

zub_core::build::AnyPiece nothing() { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }

// A bar not built yet takes no room in the window's column; a bare spacer
// would grow and push the page down.
zub_core::build::AnyPiece no_bar() { return zub_pieces::decorators::Decorated(zub_pieces::leaves::spacer()).height(0.0).any(); }

} // namespace

void open_settings() { static_cast<void>(zub_piece_settings::open()); }

zub_core::build::AnyPiece tab_strip(browser::Browser) { return no_bar(); }
zub_core::build::AnyPiece phone_top(browser::Browser) { return no_bar(); }
zub_core::build::AnyPiece phone_bottom(browser::Browser) { return no_bar(); }
zub_core::build::AnyPiece start_page(browser::Browser, browser::Tab) { return nothing(); }

zub_core::build::AnyPiece overview_page(browser::Browser, zub_reactive::Signal<std::optional<Overview>> cover)
{
    // Closing the cover clears the browser's overview flag as well.
    zub_reactive::on_main([cover] { cover.set(std::nullopt); });
    return nothing();
}

zub_core::build::AnyPiece library_page(browser::Browser browser, library::Pane)
{
    zub_reactive::on_main([browser] { browser.library_pane.set(std::nullopt); });
    return nothing();
}

} // namespace zubapp::chrome::seams
