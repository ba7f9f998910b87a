#include <zubapp/chrome.hpp>

#include <zub_pieces/leaves/progress.hpp>

namespace zubapp::chrome {

// FIXME: seams until the page view and its error and sign-in pages land.
zub_core::build::AnyPiece page_view(browser::Browser, browser::Tab) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }
zub_core::build::AnyPiece error_page(browser::Tab) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }
zub_core::build::AnyPiece sign_in_page(browser::Browser) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }

} // namespace zubapp::chrome
