#include "seams.hpp"

#include <zub_core/windows/windows.hpp>

namespace zub_script::seams {

// FIXME: the window service registers New Window and Quit so far; About,
// Preferences and Check for Updates have no action to send until it
// registers them.
std::uint64_t window_action_id(std::string_view key)
{
    if (key == "zub_new_window")
        return zub_core::windows::new_window_action_id();
    if (key == "zub_quit")
        return zub_core::windows::quit_action_id();
    return 0;
}

} // namespace zub_script::seams
