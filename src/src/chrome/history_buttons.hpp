#pragma once

// The back and forward buttons of the desktop toolbar and of the narrow
// window's bottom bar: each enabled while the current tab can go its way.

#include <zub_pieces/leaves/button.hpp>
#include <zubapp/browser.hpp>

namespace zubapp::chrome {

zub_pieces::leaves::Button back_button(const browser::Browser& browser);
zub_pieces::leaves::Button forward_button(const browser::Browser& browser);

} // namespace zubapp::chrome
