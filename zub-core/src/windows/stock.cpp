// The stock windows of the application menu: preferences, About and the
// update check. Each registration replaces the last; the menu action behind
// it is registered once and looks the slot up when it runs, so a later
// registration needs no new action.

#include <utility>

#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/windows/windows.hpp>

#include "windows/state.hpp"

namespace zub_core::windows {

using detail::state;

namespace {

constexpr const char* TARGET = "zub_core::windows";

// An id whose handler went with a reset of the menus is registered again.
std::uint64_t ensure_action(std::uint64_t& slot, bool (*run)())
{
    if (slot == 0 || !menu::has_action(slot))
        slot = menu::register_menu_action([run] { static_cast<void>(run()); });
    return slot;
}

} // namespace

void register_preferences_with(WindowOptions options, SharedContentFn content)
{
    state().prefs = std::pair { std::move(content), std::move(options) };
    ensure_action(state().prefs_action, &open_preferences);
    menu::reinstall_app_menu();
}

bool open_preferences()
{
    // Copied out: the opening may register again.
    std::optional<std::pair<SharedContentFn, WindowOptions>> prefs = state().prefs;
    if (!prefs) {
        ZUB_WARN(TARGET, "open_preferences without register_preferences — ignored");
        return false;
    }
    // The preferences window is auxiliary and has a key of its own.
    auto [content, options] = std::move(*prefs);
    options.key = "zub.preferences";
    options.auxiliary = true;
    // An open one is focused by the opening sequence.
    static_cast<void>(open_window(std::move(options), ContentFn([content] { return content(); })));
    return true;
}

std::uint64_t preferences_action_id() { return state().prefs_action; }

void register_about(Callback action)
{
    state().about = std::move(action);
    ensure_action(state().about_action, &open_about);
}

void register_about_window(WindowOptions options, SharedContentFn content)
{
    options.key = "zub.about";
    options.auxiliary = true;
    register_about(Callback([options = std::move(options), content = std::move(content)] {
        static_cast<void>(open_window(options, ContentFn([content] { return content(); })));
    }));
    menu::reinstall_app_menu();
}

bool open_about()
{
    std::optional<Callback> about = state().about;
    if (!about) {
        ZUB_WARN(TARGET, "open_about without register_about — ignored");
        return false;
    }
    (*about)();
    return true;
}

std::uint64_t about_action_id() { return state().about_action; }

bool check_for_updates()
{
    std::optional<Callback> updates = state().updates;
    if (!updates)
        return false;
    (*updates)();
    return true;
}

std::uint64_t check_for_updates_action_id() { return state().updates_action; }

} // namespace zub_core::windows
