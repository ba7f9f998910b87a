#include <algorithm>
#include <utility>

#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <zub_core/edit/edit.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>

#include "menu/state.hpp"
#include "tree/seams.hpp"

namespace zub_core::menu {

using detail::state;
using zub_spec::MenuBarRole; // the item roles
namespace seams = tree::seams;

namespace {

MenuItem::Item* find_role(std::vector<MenuItem>& items, MenuBarRole role)
{
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            if (item->role == role)
                return item;
        } else if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            if (auto* found = find_role(sub->children, role))
                return found;
        }
    }
    return nullptr;
}

// Gives every item of the role without action the id; true when one exists.
bool fill_role(std::vector<MenuItem>& items, MenuBarRole role, std::uint64_t id)
{
    bool any = false;
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            if (item->role == role) {
                any = true;
                if (item->action == 0)
                    item->action = id;
            }
        } else if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            any = fill_role(sub->children, role, id) || any;
        }
    }
    return any;
}

MenuItem role_item(MenuBarRole role, std::uint64_t action, std::optional<zub_spec::Shortcut> shortcut = std::nullopt)
{
    MenuItem::Item item;
    item.action = action;
    item.role = role;
    item.shortcut = std::move(shortcut);
    return { std::move(item) };
}

void inject_preferences(std::vector<MenuItem>& items)
{
    std::uint64_t id = seams::preferences_action_id();
    if (id == 0)
        return;
    if (auto* existing = find_role(items, MenuBarRole::Settings)) {
        if (existing->action == 0)
            existing->action = id;
        return;
    }
    zub_spec::Shortcut comma;
    comma.key = ",";
    comma.command = true;
    MenuItem settings = role_item(MenuBarRole::Settings, id, comma);
    for (auto& entry : items) {
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            sub->children.push_back(MenuItem::separator());
            sub->children.push_back(std::move(settings));
            return;
        }
    }
    items.push_back(std::move(settings));
}

std::optional<BarRole> bar_role_of(const MenuItem::Submenu& sub)
{
    // The submenu's role byte names a bar slot, 0 File to 5 Help.
    if (!sub.role || static_cast<std::uint8_t>(*sub.role) > static_cast<std::uint8_t>(BarRole::Help))
        return std::nullopt;
    return static_cast<BarRole>(static_cast<std::uint8_t>(*sub.role));
}

void inject_about(std::vector<MenuItem>& items)
{
    std::uint64_t about = seams::about_action_id();
    std::uint64_t updates = seams::check_for_updates_action_id();
    if (about == 0 && updates == 0)
        return;
    bool has_about = fill_role(items, MenuBarRole::About, about);
    bool has_updates = fill_role(items, MenuBarRole::CheckForUpdates, updates);
    std::vector<MenuItem> built;
    if (about != 0 && !has_about)
        built.push_back(role_item(MenuBarRole::About, about));
    if (updates != 0 && !has_updates)
        built.push_back(role_item(MenuBarRole::CheckForUpdates, updates));
    if (built.empty())
        return;
    std::string help = zub_localization::t("zub_help");
    for (auto& entry : items) {
        auto* sub = std::get_if<MenuItem::Submenu>(&entry.value);
        if (sub && (bar_role_of(*sub) == BarRole::Help || sub->title == help)) {
            for (auto& item : built)
                sub->children.push_back(std::move(item));
            return;
        }
    }
    // Without a Help menu the built entries are dropped.
}

void collect_into(const std::vector<MenuItem>& items, std::vector<std::uint64_t>& out)
{
    for (const auto& entry : items) {
        if (const auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            if (item->action != 0)
                out.push_back(item->action);
            for (const auto& command : item->key_commands)
                if (command.action != 0)
                    out.push_back(command.action);
        } else if (const auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            collect_into(sub->children, out);
        }
    }
}

const char* title_key(BarRole role)
{
    switch (role) {
    case BarRole::File: return "zub_file";
    case BarRole::Edit: return "zub_edit";
    case BarRole::View: return "zub_view";
    case BarRole::Window: return "zub_window";
    case BarRole::Help: return "zub_help";
    case BarRole::Extra: break;
    }
    return nullptr;
}

std::vector<BarRole> closing_roles(MenuBarStyle style)
{
    switch (style) {
    case 0: return { BarRole::Window, BarRole::Help };
    case 2: return { BarRole::Extra, BarRole::Help };
    default: return { BarRole::Help };
    }
}

} // namespace

std::optional<std::string> role_title(BarRole role)
{
    const char* key = title_key(role);
    if (!key)
        return std::nullopt;
    return zub_localization::t(key);
}

std::optional<MenuItem> stock(MenuBarStyle style, BarRole role)
{
    // File, Window and Extra have no stock menu.
    if (role == BarRole::File || role == BarRole::Window || role == BarRole::Extra)
        return std::nullopt;
    auto title = role_title(role);
    if (!title)
        return std::nullopt;
    std::vector<MenuItem> children;
    switch (role) {
    case BarRole::Edit:
        for (MenuBarRole r : { MenuBarRole::Undo, MenuBarRole::Redo })
            children.push_back(role_item(r, 0));
        children.push_back(MenuItem::separator());
        for (MenuBarRole r : { MenuBarRole::Cut, MenuBarRole::Copy, MenuBarRole::Paste, MenuBarRole::Delete,
                               MenuBarRole::SelectAll })
            children.push_back(role_item(r, 0));
        break;
    case BarRole::View: children.push_back(role_item(MenuBarRole::FullScreen, 0)); break;
    case BarRole::Help:
        if (style != 0) {
            children.push_back(role_item(MenuBarRole::About, seams::about_action_id()));
            if (std::uint64_t updates = seams::check_for_updates_action_id(); updates != 0)
                children.push_back(role_item(MenuBarRole::CheckForUpdates, updates));
        }
        break;
    default: break;
    }
    return MenuItem::submenu(std::move(*title), std::move(children));
}

namespace {

bool holds_role_items(const MenuItem::Submenu& menu, BarRole role)
{
    for (const auto& entry : menu.children) {
        const auto* item = std::get_if<MenuItem::Item>(&entry.value);
        if (!item || !item->role)
            continue;
        if (role == BarRole::Edit && zub_spec::role_is_edit(*item->role))
            return true;
        if (role == BarRole::View && *item->role == MenuBarRole::FullScreen)
            return true;
        if (role == BarRole::Window && *item->role == MenuBarRole::Minimize)
            return true;
    }
    return false;
}

} // namespace

bool menu_titles_match(std::string_view a, std::string_view b)
{
    auto normal = [](std::string_view text) {
        std::string plain;
        for (char c : text)
            if (c != '&')
                plain.push_back(c);
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(plain);
        u.trim();
        u.toLower(icu::Locale::getRoot());
        std::string out;
        u.toUTF8String(out);
        return out;
    };
    return normal(a) == normal(b);
}

void blank_ids(std::vector<MenuItem>& items)
{
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            item->action = 0;
            for (auto& command : item->key_commands)
                command.action = 0;
        } else if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            blank_ids(sub->children);
        }
    }
}

bool same_shape(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b)
{
    if (a.size() != b.size())
        return false;
    std::vector<MenuItem> x = a, y = b;
    blank_ids(x);
    blank_ids(y);
    return x == y;
}

void blank_states(std::vector<MenuItem>& items)
{
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            item->enabled = true;
            if (item->checked)
                item->checked = false;
            for (auto& command : item->key_commands)
                command.enabled = true;
        } else if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            blank_states(sub->children);
        }
    }
}

// The same menus but for action ids and the enabled and checked states.
bool same_layout(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b)
{
    if (a.size() != b.size())
        return false;
    std::vector<MenuItem> x = a, y = b;
    blank_ids(x);
    blank_ids(y);
    blank_states(x);
    blank_states(y);
    return x == y;
}

std::vector<std::uint64_t> collect_ids(const std::vector<MenuItem>& items)
{
    std::vector<std::uint64_t> out;
    collect_into(items, out);
    return out;
}

void rebind_menu(std::vector<MenuItem>& items, const std::vector<MenuItem>& installed)
{
    std::size_t n = std::min(items.size(), installed.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto* sub = std::get_if<MenuItem::Submenu>(&items[i].value);
        const auto* old_sub = std::get_if<MenuItem::Submenu>(&installed[i].value);
        if (sub && old_sub) {
            rebind_menu(sub->children, old_sub->children);
            continue;
        }
        auto* item = std::get_if<MenuItem::Item>(&items[i].value);
        const auto* old_item = std::get_if<MenuItem::Item>(&installed[i].value);
        if (item && old_item) {
            if (item->action != old_item->action && item->action != 0 && old_item->action != 0)
                rebind_action(item->action, old_item->action);
            item->action = old_item->action;
            // Same layout: the same keys with commands of their own, in order.
            for (std::size_t k = 0; k < item->key_commands.size() && k < old_item->key_commands.size(); ++k) {
                auto& command = item->key_commands[k];
                rebind_action(command.action, old_item->key_commands[k].action);
                command.action = old_item->key_commands[k].action;
            }
        }
    }
}

void set_app_menu(std::vector<MenuItem> items)
{
    inject_preferences(items);
    inject_about(items);
    // The installed ids answer the new handlers. A change of states alone
    // goes to the toolkit under those ids, so the native menu can keep its
    // entries and update only their states.
    if (same_layout(state().app_menu_model, items)) {
        bool states_changed = !same_shape(state().app_menu_model, items);
        rebind_menu(items, std::vector<MenuItem>(state().app_menu_model));
        state().app_menu_model = items;
        if (states_changed)
            tree::with_tree([&](tree::TreeOps& t) { t.set_app_menu(std::move(items)); });
        return;
    }
    std::vector<std::uint64_t> ids = collect_ids(items);
    std::vector<std::uint64_t> kept = {
        seams::preferences_action_id(),
        seams::about_action_id(),
        seams::check_for_updates_action_id(),
        seams::new_window_action_id(),
        undo_action_id(false),
        undo_action_id(true),
        edit_action_id(zub_spec::EditOp::Cut),
        edit_action_id(zub_spec::EditOp::Copy),
        edit_action_id(zub_spec::EditOp::Paste),
        edit_action_id(zub_spec::EditOp::SelectAll),
    };
    std::vector<std::uint64_t> stale;
    for (std::uint64_t old : state().app_menu_ids) {
        bool used = std::find(ids.begin(), ids.end(), old) != ids.end();
        bool held = std::find(kept.begin(), kept.end(), old) != kept.end();
        if (!used && !held)
            stale.push_back(old);
    }
    forget_actions(stale);
    state().app_menu_ids = std::move(ids);
    state().app_menu_model = items;
    tree::with_tree([&](tree::TreeOps& t) { t.set_app_menu(std::move(items)); });
}

void reinstall_app_menu()
{
    if (state().app_menu_model.empty())
        return;
    set_app_menu(state().app_menu_model);
}

std::vector<MenuItem> app_menu_model() { return state().app_menu_model; }
bool has_app_menu() { return !state().app_menu_model.empty(); }
bool app_menu_installed() { return has_app_menu(); }

void reset_menus()
{
    auto* s = detail::state_if_alive();
    if (!s)
        return;
    auto actions = std::move(s->actions);
    s->actions.clear();
    s->app_menu_model.clear();
    s->app_menu_ids.clear();
}

std::vector<MenuItem> standard_menu_bar_for(MenuBarStyle style, std::vector<MenuItem> items)
{
    std::vector<std::pair<BarRole, MenuItem>> slots;
    std::vector<MenuItem> free;
    for (auto& entry : items) {
        const auto* sub = std::get_if<MenuItem::Submenu>(&entry.value);
        if (auto role = sub ? bar_role_of(*sub) : std::nullopt)
            slots.emplace_back(*role, std::move(entry));
        else
            free.push_back(std::move(entry));
    }
    auto take_slot = [&](BarRole role) -> std::optional<MenuItem> {
        for (auto it = slots.begin(); it != slots.end(); ++it) {
            if (it->first == role) {
                MenuItem menu = std::move(it->second);
                slots.erase(it);
                return menu;
            }
        }
        if (role == BarRole::Extra)
            return stock(style, role);
        std::string title = *role_title(role);
        for (auto it = free.begin(); it != free.end(); ++it) {
            const auto* sub = std::get_if<MenuItem::Submenu>(&it->value);
            // A menu of the application's own is that menu whatever its title
            // says, when it holds the role's standard items.
            if (sub && (menu_titles_match(sub->title, title) || holds_role_items(*sub, role))) {
                MenuItem menu = std::move(*it);
                free.erase(it);
                return menu;
            }
        }
        return stock(style, role);
    };
    std::vector<MenuItem> leading;
    for (BarRole role : { BarRole::File, BarRole::Edit, BarRole::View })
        if (auto menu = take_slot(role))
            leading.push_back(std::move(*menu));
    std::vector<MenuItem> closing;
    for (BarRole role : closing_roles(style))
        if (auto menu = take_slot(role))
            closing.push_back(std::move(*menu));
    std::vector<MenuItem> bar = std::move(leading);
    for (auto& entry : free)
        bar.push_back(std::move(entry));
    for (auto& entry : closing)
        bar.push_back(std::move(entry));
    for (auto& [role, menu] : slots)
        bar.push_back(std::move(menu));
    return bar;
}

} // namespace zub_core::menu
