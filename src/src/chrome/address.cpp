#include <zubapp/chrome.hpp>

#include <zub_pieces/leaves/progress.hpp>

namespace zubapp::chrome {

// FIXME: seam until the address field lands; the window still composes its
// own stand-in field.
zub_core::build::AnyPiece address_input(browser::Browser) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }
zub_core::build::AnyPiece address_field(browser::Browser browser) { return address_input(std::move(browser)); }
zub_core::build::AnyPiece suggestions(browser::Browser) { return zub_core::build::AnyPiece::make(zub_pieces::leaves::spacer()); }

} // namespace zubapp::chrome
