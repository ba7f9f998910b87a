#pragma once

// The application's status items, the keep-running decision and the two
// dock settings. The toolkit gets the complete item list every time one
// changes. While an item's menu is open a new description waits and is
// applied when the newest opening of that menu ends.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/shell.hpp>

namespace zub_core::status {

enum class KeepRunning : std::uint8_t { FollowStatusItems, Always, Never };

void set_status_item(zub_spec::StatusItemSpec spec);
void remove_status_item(std::string_view id);
// Never 0.
std::uint64_t begin_menu_tracking(std::string_view id);
void end_menu_tracking(std::string_view id, std::uint64_t token);
std::vector<zub_spec::StatusItemSpec> status_items();
// The menu's action ids, depth first, then the click action's.
std::vector<std::uint64_t> action_ids(const zub_spec::StatusItemSpec& spec);

bool keeps_running();
KeepRunning keep_running_policy();
void set_keep_running(KeepRunning policy);
void boot_sync();
void reset_status();

void set_dock_visible(bool visible);
void set_app_progress(zub_spec::ProgressState state, double value);

} // namespace zub_core::status
