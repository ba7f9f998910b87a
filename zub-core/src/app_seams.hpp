#pragma once

// Entry points of application services that the launch sequence, the
// lifecycle and the window service call but that other modules own: the
// main-thread task executor and presentations, documents and opened URLs,
// navigation, menus, toolbars and status items, covers, and the automation
// layer. Each answers neutrally until its owner wires it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/node.hpp>

namespace zub_core::app_seams {

using tree::RNode;
using Job = zub_base::UniqueFunction<void()>;

// ---- Main-thread tasks
// Starts the future as a main-thread task and answers its canceller. Until the
// framework's executor is wired this is the reactive runtime's own executor.
Job spawn_task(zub_async::LocalFuture future);
// Drops every pending task; harmless when repeated.
void shutdown_tasks();

// ---- Documents and opened URLs
// The files passed at launch (none until the documents service is wired).
std::vector<std::string> take_launch_files();
void request_open_files(std::vector<std::string> files);
void drain_open_files();
void request_open_url(std::string url);
void drain_urls();

// ---- Navigation, menus, toolbars, status items
std::optional<std::string> launch_deeplink();
// False when no route matches (always, until navigation is wired).
bool navigate(std::string_view route);
std::optional<std::string> current_route();
void install_route_notifier();
void apply_route_request(std::string_view route);
void dispatch_undo_invoke(bool redo);
void dispatch_edit_invoke(zub_spec::EditOp op);
void install_dock_menu();
void boot_sync_status();
// 0 keep running while status items exist, 1 always, 2 never (quit after the
// last primary window). 0 until the status service is wired.
std::uint8_t keep_running_policy();
void set_keep_running_policy(std::uint8_t policy);
// Runs `f` with the toolbar's window being built set to `root`.
void with_toolbar_window(RNode root, zub_base::UniqueFunction<void()> f);
void toolbar_forget_window(RNode root);
void reset_toolbars();
void recompose_toolbars();

// ---- Automation
// The launch-time drive given by ZUB_AUTODRIVE: logs one warning until the
// automation layer is wired.
void autodrive(std::string_view script);

} // namespace zub_core::app_seams
