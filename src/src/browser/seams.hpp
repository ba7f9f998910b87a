#pragma once

// What the browser model asks of services whose modules are not built here
// yet (fixture mode, site icons). Each answers neutrally until its module lands.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zubapp::browser {
struct Tab;
}

namespace zubapp::browser::seams {

// FIXME: fixture mode (VELTO_FIXTURES) is not built yet: never active, addresses unchanged.
bool fixtures_active();
std::string to_physical(std::string_view address);
std::string to_logical(std::string_view address);
// The scratch folder fixture runs save downloads into.
std::optional<std::filesystem::path> fixture_downloads_dir();

// FIXME: site icons are not built yet: the probe's answer is dropped and there is nothing to forget.
void load_icon(const Tab& tab, std::string_view address, std::string_view probe_answer);
void clear_icons();

} // namespace zubapp::browser::seams
