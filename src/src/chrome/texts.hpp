#pragma once

// The texts the chrome's rows and strips show, computed from the state they
// show: a suggestion row's icon name, title and subtitle (empty for none),
// and the find bar's count.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <zubapp/browser.hpp>

namespace zubapp::chrome::detail {

std::string_view suggestion_icon_name(const browser::Row& row);
std::string suggestion_title(const browser::Row& row);
std::string suggestion_subtitle(const browser::Row& row);

// Nothing for an empty query, else "current of total", or "Not found" without matches.
std::string find_count_text(const std::string& query, std::pair<std::uint32_t, std::uint32_t> matches);

} // namespace zubapp::chrome::detail
