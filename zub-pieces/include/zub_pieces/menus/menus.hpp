#pragma once

// The menu model of pieces: entries (items, separators, submenus) lowered
// into the description's menu items, with every action registered with the
// menu services; and the composed popup that stands in where a toolkit has
// no native context menu.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/element_id/element_id.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/symbol.hpp>
#include <zub_spec/toolkit.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::menus {

using zub_spec::MenuItem;

struct MenuEntry {
    sources::TextSource title;
    std::optional<std::string> m_id;
    std::optional<zub_spec::Icon> m_icon;
    std::optional<zub_spec::Shortcut> m_shortcut;
    std::vector<zub_spec::Shortcut> m_also_shortcuts;
    struct KeyCommand {
        zub_spec::Shortcut key;
        zub_base::SharedFunction<void()> action;
        canvas::Reactive<bool> enabled = true;
    };
    std::vector<KeyCommand> m_key_commands;
    std::optional<zub_spec::MenuBarRole> m_role;
    std::optional<zub_spec::MenuBarRole> m_menu_role;
    zub_base::SharedFunction<void()> m_action;
    canvas::Reactive<bool> m_enabled = true;
    std::optional<canvas::Reactive<bool>> m_checked;
    std::optional<std::vector<MenuEntry>> submenu;
    bool separator = false;

    // An item of a standard role: lowering supplies its title, action and shortcut.
    static MenuEntry standard(zub_spec::MenuBarRole role)
    {
        MenuEntry entry;
        entry.m_role = role;
        return entry;
    }

    MenuEntry id(std::string text) &&
    {
        m_id = std::move(text);
        return std::move(*this);
    }
    // A declared identifier (ZUB_ELEMENT_ID), so the catalog lists it and a typo fails the build.
    MenuEntry id(const zub_core::element_id::ElementId& declared) &&
    {
        m_id = std::string(declared.text());
        return std::move(*this);
    }
    MenuEntry icon(zub_spec::Symbol symbol) &&
    {
        m_icon = zub_spec::Icon::symbol(symbol);
        return std::move(*this);
    }
    MenuEntry shortcut(zub_spec::Shortcut key) &&
    {
        m_shortcut = std::move(key);
        return std::move(*this);
    }
    // A further key of the same command: the menu shows only `shortcut`.
    MenuEntry also_shortcut(zub_spec::Shortcut key) &&
    {
        m_also_shortcuts.push_back(std::move(key));
        return std::move(*this);
    }
    // A further key, shown nowhere, that runs a command of its own; while `state` is false the
    // key goes on to the focused view.
    template <class F, class T = bool>
    MenuEntry also_shortcut(zub_spec::Shortcut key, F&& f, T&& state = true) &&
    {
        m_key_commands.push_back(KeyCommand { std::move(key), zub_base::SharedFunction<void()>(std::forward<F>(f)),
                                              canvas::into_reactive<bool>(std::forward<T>(state)) });
        return std::move(*this);
    }
    MenuEntry role(zub_spec::MenuBarRole standard_role) &&
    {
        m_role = standard_role;
        return std::move(*this);
    }
    MenuEntry menu_role(zub_spec::MenuBarRole standard_menu) &&
    {
        m_menu_role = standard_menu;
        return std::move(*this);
    }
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

// Where a menu's entries come from: a fixed list or a function (called, and
// tracked, on every lowering).
struct MenuSource {
    using Derived = zub_base::SharedFunction<std::vector<MenuEntry>()>;
    std::variant<std::vector<MenuEntry>, Derived> value;

    std::vector<MenuEntry> entries() const;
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
// An item of a standard role without an action of its own gets the role's
// stock action, shortcut and (when its title is empty) localized title.
std::vector<MenuItem> lower_menu_with(std::vector<MenuEntry> entries, const Register& register_action);
// Actions stay registered until released.
std::vector<MenuItem> lower_menu(std::vector<MenuEntry> entries);
// Actions are released when the scope current now is disposed.
std::vector<MenuItem> lower_menu_scoped(std::vector<MenuEntry> entries);

using MenuSlot = std::optional<zub_reactive::Scope>;
// Keeps one installed menu current as the locale and the entries' values
// change; an equal lowered list is not applied again. A later install into
// the same slot ends this one.
void install_menu(MenuSlot& slot, MenuSource source, zub_base::SharedFunction<void(std::vector<MenuItem>)> apply);
// The application's menu bar, replacing the previous installation.
void app_menu(MenuSource::Derived content);

// ---- Sharing

// One extra entry of the sharing picker.
struct ShareAction {
    sources::TextSource title;
    zub_base::SharedFunction<void()> m_action = [] {};
    std::optional<zub_spec::Symbol> m_icon;

    template <class F>
    ShareAction action(F&& f) &&
    {
        m_action = zub_base::SharedFunction<void()>(std::forward<F>(f));
        return std::move(*this);
    }
    ShareAction icon(zub_spec::Symbol symbol) &&
    {
        m_icon = symbol;
        return std::move(*this);
    }
};

template <class T>
ShareAction share_action(T&& title)
{
    ShareAction action;
    action.title = sources::into_text(std::forward<T>(title));
    return action;
}

// A request to show the platform's sharing picker for a text.
class Share {
public:
    static Share create(std::string text)
    {
        Share share;
        share.m_text = std::move(text);
        return share;
    }
    Share title(std::string title) &&
    {
        m_title = std::move(title);
        return std::move(*this);
    }
    // Appended after the actions added before.
    Share action(ShareAction action) &&
    {
        m_actions.push_back(std::move(action));
        return std::move(*this);
    }
    // The element the picker is shown next to.
    Share anchor(const zub_core::element_id::ElementId& id) &&
    {
        m_anchor = std::string(id.text());
        return std::move(*this);
    }
    // Whether the picker was shown; the actions of the previous share are
    // released first. Function titles are read once, now.
    bool present() &&;

private:
    Share() = default;
    std::string m_text;
    std::string m_title;
    std::vector<ShareAction> m_actions;
    std::optional<std::string> m_anchor;
};

// Whether the platform can share at all.
bool share_support();

// Mounts the composed popup of `node`'s context menu under `cx`; answers the
// node of the host it builds.
zub_core::tree::RNode mount_composed_menu(zub_core::build::BuildCx& cx, zub_core::tree::RNode node,
                                          zub_spec::MenuBuilder provider);

} // namespace zub_pieces::menus
