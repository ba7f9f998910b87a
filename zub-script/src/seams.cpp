#include "seams.hpp"

#include <zub_base/log.hpp>
#include <zub_core/windows/windows.hpp>

namespace zub_script::seams {

// FIXME: the conformance run arrives later; until then there are no cases to list.
zub_base::Result<zub_script_protocol::JsonValue, std::string> conformance_listing()
{
    return zub_script_protocol::JsonValue { "[]" };
}

// FIXME: the conformance run arrives later; a run is refused rather than faked.
zub_script_protocol::Reply conformance_run_tests(const std::vector<std::string>&, zub_script_protocol::ShotPolicy,
                                                 std::optional<double>)
{
    return zub_script_protocol::Reply::fail("this build has no conformance run", false);
}

// FIXME: the conformance recorder arrives later; nothing is recorded meanwhile.
std::vector<std::string> opened_urls() { return {}; }
std::vector<std::string> announcements() { return {}; }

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

// FIXME: action recording arrives later; a run that asks for it is told once.
void record_start_to_file(const std::string&)
{
    ZUB_WARN("zub_script", "zub-script: ZUB_RECORD is set, but this build does not record actions");
}
void record_log_actions()
{
    ZUB_WARN("zub_script", "zub-script: ZUB_LOG_ACTIONS is 1, but this build does not log actions");
}

} // namespace zub_script::seams
