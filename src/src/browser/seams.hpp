#pragma once

// What the browser model asks of services whose modules are not built here
// yet (site icons). Each answers neutrally until its module lands.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zubapp::browser {
struct Tab;
}

namespace zubapp::browser::seams {

// FIXME: site icons are not built yet: the probe's answer is dropped and there is nothing to forget.
void load_icon(const Tab& tab, std::string_view address, std::string_view probe_answer);
void clear_icons();

} // namespace zubapp::browser::seams
