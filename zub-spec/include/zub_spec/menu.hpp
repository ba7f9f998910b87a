#pragma once

// Native menus as plain values: the menu bar, the dock menu, context and
// button menus, toolbar menus and status-item menus. The services compare
// what they build with what they delivered, so equality is exact.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_spec/icon.hpp>

namespace zub_spec {

struct Shortcut {
    // One character, or one of "Tab", "Enter", "Return", "Space", "Delete", "Backspace", "Escape"; a toolkit
    // may know further key names ("ArrowLeft", "Home", "PageDown", "F5", "KeypadPlus" on GTK).
    std::string key {};
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;

    // The platform's primary modifier alone (Command, which is Ctrl here).
    static Shortcut primary(std::string key);

    // The flags first (command, shift, option, control), then the key bytes.
    friend bool operator==(const Shortcut& a, const Shortcut& b)
    {
        return a.command == b.command && a.shift == b.shift && a.option == b.option && a.control == b.control
            && a.key == b.key;
    }
};

// The key equivalent a native menu item gets: the names map to their control
// characters (compared exactly, case included), one other character maps to
// itself in lower case, anything else to none.
std::optional<char32_t> key_equivalent(std::string_view key);

// Items that stand for the platform's standard commands.
enum class MenuBarRole : std::uint8_t {
    Cut,
    Copy,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Delete,
    About,
    Quit,
    Settings,
    Minimize,
    Close,
    FullScreen,
    NewWindow,
    CheckForUpdates,
};
inline constexpr std::size_t MENU_BAR_ROLE_COUNT = 15;

struct RoleDefaults {
    std::string_view title {};
    std::optional<Shortcut> shortcut {};
};
// The default title and key a backend gives an item of the role.
RoleDefaults role_defaults(MenuBarRole role);
// Cut … Redo keep their platform action and go through the responder chain
// even when the item carries an action identifier.
bool role_is_edit(MenuBarRole role);

struct MenuItem {
    struct Item {
        std::string title;
        std::optional<std::string> id; // not used to build the native menu
        std::optional<Shortcut> shortcut;
        // Further keys of the same command, bound where the toolkit can and shown nowhere.
        std::vector<Shortcut> also_shortcuts;
        // Further keys, shown nowhere, each running a command of its own beside the item's (a
        // variant of it, such as reload from origin beside reload). A disabled one leaves its key
        // to the focused view.
        struct KeyCommand {
            Shortcut shortcut;
            std::uint64_t action = 0;
            bool enabled = true;
            friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
        };
        std::vector<KeyCommand> key_commands;
        std::optional<Icon> icon;
        std::uint64_t action = 0; // 0: none
        bool enabled = true;
        std::optional<bool> checked; // none: no check state shown
        std::optional<MenuBarRole> role;

        friend bool operator==(const Item& a, const Item& b)
        {
            return a.action == b.action && a.enabled == b.enabled && a.id == b.id && a.title == b.title
                && a.shortcut == b.shortcut && a.also_shortcuts == b.also_shortcuts && a.key_commands == b.key_commands
                && a.checked == b.checked && a.role == b.role && a.icon == b.icon;
        }
    };
    struct Submenu {
        std::string title;
        std::vector<MenuItem> children;
        std::optional<MenuBarRole> role; // used to merge menus into the standard bar

        friend bool operator==(const Submenu& a, const Submenu& b)
        {
            return a.title == b.title && a.children.size() == b.children.size() && a.children == b.children
                && a.role == b.role;
        }
    };
    struct Separator {
        friend bool operator==(const Separator&, const Separator&) = default;
    };

    std::variant<Item, Submenu, Separator> value;

    static MenuItem item(std::string title, std::uint64_t action)
    {
        Item i;
        i.title = std::move(title);
        i.action = action;
        return { std::move(i) };
    }
    static MenuItem submenu(std::string title, std::vector<MenuItem> children)
    {
        return { Submenu { std::move(title), std::move(children), std::nullopt } };
    }
    static MenuItem separator() { return { Separator {} }; }

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

// What a native menu entry shows and does, resolved from an Item: the role's
// defaults first, then the item's own title and shortcut.
struct ResolvedMenuItem {
    std::string title {};
    std::optional<char32_t> key {};
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;
    // The identifier sent to the engine when chosen, 0 when the item goes
    // through the platform's action instead.
    std::uint64_t sends_action = 0;
    bool enabled = true;
    std::optional<bool> checked {};
    friend bool operator==(const ResolvedMenuItem&, const ResolvedMenuItem&) = default;
};
ResolvedMenuItem resolve(const MenuItem::Item& item);

} // namespace zub_spec
