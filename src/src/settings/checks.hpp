#pragma once

// The checks behind the settings rows that say a value is not used.

#include <string_view>

namespace zubapp::settings::detail {

// A home page text that is not blank yet does not classify as an address.
bool home_page_refused(std::string_view text);
// A custom identity that, once trimmed, still holds a control character.
bool custom_agent_refused(std::string_view text);

} // namespace zubapp::settings::detail
