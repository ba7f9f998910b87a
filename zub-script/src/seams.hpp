#pragma once

// An entry point of a service that arrives later; it answers neutrally until then.

#include <cstdint>
#include <string_view>

namespace zub_script::seams {

// The action of the window service's Check for Updates, Preferences, About
// or New Window command ("zub_check_for_updates" …), 0 when none is registered.
std::uint64_t window_action_id(std::string_view key);

} // namespace zub_script::seams
