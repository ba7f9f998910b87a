#pragma once

// The desktop's side of status items, badge and progress, over the session
// bus: each status item is a StatusNotifierItem on a connection of its own
// (its menu over dbusmenu), registered with the status notifier watcher
// whenever one is on the bus; the badge count and progress go out as the
// launcher entry's update signal. Without a session bus nothing is shown,
// and the state the backend keeps stays the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_spec/shell.hpp>

namespace zub_toolkit_gtk::status_bus {

inline constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
inline constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
inline constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
inline constexpr const char* ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
inline constexpr const char* MENU_PATH = "/MenuBar";
inline constexpr const char* LAUNCHER_INTERFACE = "com.canonical.Unity.LauncherEntry";

// Makes the bus show exactly these items, in this order; an item whose
// description is unchanged is left alone.
void show_items(const std::vector<zub_spec::StatusItemSpec>& specs);
// The bus name a shown item is known by; none when it is not on a bus.
std::optional<std::string> bus_name(const std::string& id);

// The launcher entry's address: "application://<desktop id>.desktop".
void set_launcher_id(std::string desktop_id);
// A count above 0 shows; anything else hides the count.
void send_badge(std::optional<std::uint64_t> count);
// None hides the bar; otherwise the fraction, 0 … 1.
void send_progress(std::optional<double> fraction);

} // namespace zub_toolkit_gtk::status_bus
