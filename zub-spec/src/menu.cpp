#include <zub_spec/menu.hpp>

#include <array>

#include <unicode/uchar.h>

#include <zub_base/utf8.hpp>

#include "detail.hpp"

namespace zub_spec {

Shortcut Shortcut::primary(std::string key)
{
    Shortcut s;
    s.key = std::move(key);
    s.command = true;
    return s;
}

std::optional<char32_t> key_equivalent(std::string_view key)
{
    if (key == "Tab")
        return U'\t';
    if (key == "Enter" || key == "Return")
        return U'\r';
    if (key == "Space")
        return U' ';
    if (key == "Delete" || key == "Backspace")
        return char32_t { 8 };
    if (key == "Escape")
        return char32_t { 27 };
    std::size_t pos = 0;
    auto cp = zub_base::utf8::decode(key, pos);
    if (!cp || pos != key.size())
        return std::nullopt;
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(*cp)));
}

namespace {
Shortcut with(std::string key, bool shift = false, bool control = false)
{
    Shortcut s = Shortcut::primary(std::move(key));
    s.shift = shift;
    s.control = control;
    return s;
}
} // namespace

RoleDefaults role_defaults(MenuBarRole role)
{
    switch (role) {
    case MenuBarRole::Cut:
        return { "Cut", with("x") };
    case MenuBarRole::Copy:
        return { "Copy", with("c") };
    case MenuBarRole::Paste:
        return { "Paste", with("v") };
    case MenuBarRole::SelectAll:
        return { "Select All", with("a") };
    case MenuBarRole::Undo:
        return { "Undo", with("z") };
    case MenuBarRole::Redo:
        return { "Redo", with("z", true) };
    case MenuBarRole::Delete:
        return { "Delete", std::nullopt };
    case MenuBarRole::About:
        return { "About", std::nullopt };
    case MenuBarRole::Quit:
        return { "Quit", with("q") };
    case MenuBarRole::Settings:
        return { "Settings\u2026", with(",") };
    case MenuBarRole::Minimize:
        return { "Minimize", with("m") };
    case MenuBarRole::Close:
        return { "Close", with("w") };
    case MenuBarRole::FullScreen:
        return { "Enter Full Screen", with("f", false, true) };
    case MenuBarRole::NewWindow:
        return { "New Window", with("n") };
    case MenuBarRole::CheckForUpdates:
        return { "Check for Updates\u2026", std::nullopt };
    }
    zub_base::panic("MenuBarRole value is out of range");
}

bool role_is_edit(MenuBarRole role) { return static_cast<int>(role) <= static_cast<int>(MenuBarRole::Redo); }

ResolvedMenuItem resolve(const MenuItem::Item& item)
{
    ResolvedMenuItem out;
    std::optional<Shortcut> shortcut;
    if (item.role) {
        auto defaults = role_defaults(*item.role);
        out.title = defaults.title;
        shortcut = defaults.shortcut;
    }
    if (!item.title.empty())
        out.title = item.title;
    if (item.shortcut)
        shortcut = item.shortcut;
    if (shortcut) {
        out.key = key_equivalent(shortcut->key);
        out.command = shortcut->command;
        out.shift = shortcut->shift;
        out.option = shortcut->option;
        out.control = shortcut->control;
    }
    if ((!item.role || !role_is_edit(*item.role)) && item.action != 0)
        out.sends_action = item.action;
    out.enabled = item.enabled;
    out.checked = item.checked;
    return out;
}

} // namespace zub_spec
