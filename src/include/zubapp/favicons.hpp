#pragma once

// One small icon per site, shared by everything that draws a site's icon.
// `for_url` is tracked, so whatever shows an icon re-runs once one arrives.
// Main thread only.

#include <optional>
#include <string_view>

#include <zubapp/tab.hpp>

namespace zubapp::favicons {

// Tracked: the icon of the address's site, or none.
std::optional<browser::Icon> for_url(std::string_view address);

} // namespace zubapp::favicons
