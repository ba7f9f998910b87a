#include <algorithm>
#include <limits>
#include <utility>

#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/shortcuts/shortcuts.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>

#include "menu/state.hpp"
#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::menu {

namespace detail {
MenuState& state() { return zub_core::detail::ThreadState<MenuState>::get("zub_core::menu"); }
MenuState* state_if_alive() { return zub_core::detail::ThreadState<MenuState>::get_or_null(); }
} // namespace detail

using detail::state;

std::uint64_t next_action_id()
{
    auto& s = state();
    std::uint64_t id = s.next_id == 0 ? 1 : s.next_id;
    s.next_id = id == std::numeric_limits<std::uint64_t>::max() ? 1 : id + 1;
    return id;
}

std::uint64_t register_menu_action(Handler handler)
{
    std::uint64_t id = next_action_id();
    Handler replaced;
    {
        auto& slot = state().actions[id];
        replaced = std::exchange(slot, std::move(handler));
    }
    // A handler left under a wrapped id is released after the registry is.
    return id;
}

std::uint64_t register_scoped_menu_action(Handler handler)
{
    std::uint64_t id = register_menu_action(std::move(handler));
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    if (scope.is_alive())
        scope.on_cleanup([id] {
            if (detail::state_if_alive())
                forget_action(id);
        });
    return id;
}

void forget_action(std::uint64_t id)
{
    Handler released;
    auto& actions = state().actions;
    if (auto it = actions.find(id); it != actions.end()) {
        released = std::move(it->second);
        actions.erase(it);
    }
}

void forget_actions(const std::vector<std::uint64_t>& ids)
{
    std::vector<Handler> released;
    auto& actions = state().actions;
    for (std::uint64_t id : ids) {
        if (auto it = actions.find(id); it != actions.end()) {
            released.push_back(std::move(it->second));
            actions.erase(it);
        }
    }
}

void rebind_action(std::uint64_t from, std::uint64_t to)
{
    if (from == 0 || to == 0 || from == to)
        return;
    auto& actions = state().actions;
    auto it = actions.find(from);
    if (it == actions.end())
        return;
    Handler moved = std::move(it->second);
    actions.erase(it);
    Handler replaced = std::exchange(actions[to], std::move(moved));
}

std::optional<Handler> menu_action(std::uint64_t id)
{
    auto* s = detail::state_if_alive();
    if (!s)
        return std::nullopt;
    auto it = s->actions.find(id);
    if (it == s->actions.end())
        return std::nullopt;
    return it->second;
}

bool has_action(std::uint64_t id) { return menu_action(id).has_value(); }

void dispatch_menu_action(std::uint64_t id)
{
    std::uint64_t resolved = toolbar::resolve_slot(id);
    if (auto handler = menu_action(resolved)) {
        zub_reactive::batch([&] { (*handler)(); });
        return;
    }
    ZUB_WARN(detail::TARGET,
             "menu action {} has no handler — the build that registered it was disposed and whatever is still wired "
             "to it (an app menu, a context menu, a nav-bar action) was not updated. The native side needs the NEW id.",
             resolved);
}

// ---- The dock menu

void set_dock_menu(std::vector<MenuItem> items)
{
    std::vector<std::uint64_t> ids = collect_ids(items);
    std::vector<std::uint64_t> stale;
    for (std::uint64_t old : state().dock_menu_ids)
        if (std::find(ids.begin(), ids.end(), old) == ids.end())
            stale.push_back(old);
    forget_actions(stale);
    state().dock_menu_ids = std::move(ids);
    state().dock_menu_model = std::move(items);
    install_dock_menu();
}

void install_dock_menu()
{
    std::vector<MenuItem> list = shortcuts::shortcut_menu_items();
    const auto& model = state().dock_menu_model;
    if (!list.empty() && !model.empty())
        list.push_back(MenuItem::separator());
    list.insert(list.end(), model.begin(), model.end());
    if (list.empty() && !state().dock_menu_shown)
        return;
    state().dock_menu_shown = !list.empty();
    tree::with_tree([&](tree::TreeOps& t) { t.set_dock_menu(list); });
}

std::vector<MenuItem> dock_menu_model() { return state().dock_menu_model; }

} // namespace zub_core::menu

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(menus, Menus, {
    .register_menu_action = menu::register_menu_action,
    .forget_action = menu::forget_action,
    .menu_action = menu::menu_action,
    .reset_menus = menu::reset_menus,
});
