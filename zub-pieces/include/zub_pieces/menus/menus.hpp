#pragma once

// The menu model of pieces: entries (items, separators, submenus) lowered
// into the description's menu items, with every action registered with the
// menu services; and the composed popup that stands in where a toolkit has
// no native context menu.
//
// FIXME: the standard roles only travel with the lowered item; the titles,
// action ids and shortcuts they imply are not filled in here yet, and the
// composed popup is mounted closed (it never opens).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/toolkit.hpp>

namespace zub_pieces::menus {

using zub_spec::MenuItem;

struct MenuEntry {
    sources::TextSource title;
    std::optional<std::string> id;
    std::optional<zub_spec::Icon> icon;
    std::optional<zub_spec::Shortcut> shortcut;
    std::optional<zub_spec::MenuBarRole> role;
    std::optional<zub_spec::MenuBarRole> menu_role;
    zub_base::SharedFunction<void()> m_action;
    canvas::Reactive<bool> m_enabled = true;
    std::optional<canvas::Reactive<bool>> m_checked;
    std::optional<std::vector<MenuEntry>> submenu;
    bool separator = false;

    template <class F>
    MenuEntry action(F&& f) &&
    {
        m_action = zub_base::SharedFunction<void()>(std::forward<F>(f));
        return std::move(*this);
    }
    template <class T>
    MenuEntry enabled(T&& state) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<T>(state));
        return std::move(*this);
    }
    template <class F>
    MenuEntry checked(F&& state) &&
    {
        m_checked = canvas::into_reactive<bool>(std::forward<F>(state));
        return std::move(*this);
    }
};

template <class T>
MenuEntry menu_entry(T&& title)
{
    MenuEntry entry;
    entry.title = sources::into_text(std::forward<T>(title));
    return entry;
}
MenuEntry menu_separator();
template <class T>
MenuEntry sub_menu(T&& title, std::vector<MenuEntry> entries)
{
    MenuEntry entry;
    entry.title = sources::into_text(std::forward<T>(title));
    entry.submenu = std::move(entries);
    return entry;
}

using Register = zub_base::SharedFunction<std::uint64_t(zub_base::SharedFunction<void()>)>;

// One item per entry, in order; `register_action` gives each action its id.
std::vector<MenuItem> lower_menu_with(std::vector<MenuEntry> entries, const Register& register_action);
// Actions are released when the scope current now is disposed.
std::vector<MenuItem> lower_menu_scoped(std::vector<MenuEntry> entries);

// Mounts the composed popup of `node`'s context menu under `cx`; answers the
// node of the host it builds.
zub_core::tree::RNode mount_composed_menu(zub_core::build::BuildCx& cx, zub_core::tree::RNode node,
                                          zub_spec::MenuBuilder provider);

} // namespace zub_pieces::menus
