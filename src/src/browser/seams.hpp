#pragma once

// What the browser model asks of services whose modules are not built here
// yet (fixture mode). Each answers neutrally until its module lands.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zubapp::browser::seams {

// FIXME: fixture mode (VELTO_FIXTURES) is not built yet: never active, addresses unchanged.
bool fixtures_active();
std::string to_physical(std::string_view address);
std::string to_logical(std::string_view address);
// The scratch folder fixture runs save downloads into.
std::optional<std::filesystem::path> fixture_downloads_dir();

} // namespace zubapp::browser::seams
