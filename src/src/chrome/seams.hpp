#pragma once

// What the chrome's menus and pages reach that is not built here yet.

#include <string_view>

namespace zubapp::browser {
struct Tab;
}

namespace zubapp::chrome::seams {

// FIXME: the settings window content is not built yet: opening it does nothing.
void open_settings();

// FIXME: the question before a link goes to another application is not built
// yet: such a link is taken as handled and goes nowhere.
void app_link(const browser::Tab& tab, std::string_view address);

} // namespace zubapp::chrome::seams
