#include "app_seams.hpp"

#include <zub_base/log.hpp>
#include <zub_reactive/executor.hpp>

namespace zub_core::app_seams {

// FIXME: the framework's own task executor and presentations arrive with
// their module; until then tasks run on the reactive runtime's executor.
Job spawn_task(zub_async::LocalFuture future)
{
    zub_reactive::executor::TaskId id = zub_reactive::executor::task(std::move(future));
    return Job([id] { zub_reactive::executor::abort(id); });
}
void shutdown_tasks() { zub_reactive::executor::close(); }

// FIXME: documents and opened URLs arrive with their module; nothing was
// passed at launch and nothing is opened.
std::vector<std::string> take_launch_files() { return {}; }
void request_open_files(std::vector<std::string>) {}
void drain_open_files() {}
void request_open_url(std::string) {}
void drain_urls() {}

// FIXME: navigation, menus, toolbars and status items arrive with their
// services; there are no routes, menus or status items yet.
std::optional<std::string> launch_deeplink() { return std::nullopt; }
bool navigate(std::string_view) { return false; }
std::optional<std::string> current_route() { return std::nullopt; }
void install_route_notifier() {}
void apply_route_request(std::string_view) {}
void dispatch_undo_invoke(bool) {}
void dispatch_edit_invoke(zub_spec::EditOp) {}
void install_dock_menu() {}
void boot_sync_status() {}

namespace {
thread_local std::uint8_t t_keep_running_policy = 0;
} // namespace
std::uint8_t keep_running_policy() { return t_keep_running_policy; }
void set_keep_running_policy(std::uint8_t policy) { t_keep_running_policy = policy; }

void with_toolbar_window(RNode, zub_base::UniqueFunction<void()> f) { f(); }
void toolbar_forget_window(RNode) {}
void reset_toolbars() {}
void recompose_toolbars() {}

// FIXME: the automation layer arrives later.
void autodrive(std::string_view)
{
    ZUB_WARN("zub_core", "zub-core: ZUB_AUTODRIVE is set, but this build has no automated drive; it is ignored");
}

} // namespace zub_core::app_seams
