#include <zub_pieces/menus/menus.hpp>

#include <zub_core/edit/edit.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_localization/state.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::menus {

using zub_spec::MenuBarRole;
using zub_spec::Shortcut;

namespace {

struct RoleLowering {
    std::string_view title_key;
    std::uint64_t action = 0;
    std::optional<Shortcut> shortcut;
    // The stock command must exist for the item to be enabled.
    bool needs_action = false;
};

Shortcut with_shift(std::string key)
{
    Shortcut shortcut = Shortcut::primary(std::move(key));
    shortcut.shift = true;
    return shortcut;
}

RoleLowering role_lowering(MenuBarRole role)
{
    using zub_spec::EditOp;
    switch (role) {
    case MenuBarRole::Cut:
        return { "zub_cut", zub_core::edit_action_id(EditOp::Cut), Shortcut::primary("x"), false };
    case MenuBarRole::Copy:
        return { "zub_copy", zub_core::edit_action_id(EditOp::Copy), Shortcut::primary("c"), false };
    case MenuBarRole::Paste:
        return { "zub_paste", zub_core::edit_action_id(EditOp::Paste), Shortcut::primary("v"), false };
    case MenuBarRole::SelectAll:
        return { "zub_select_all", zub_core::edit_action_id(EditOp::SelectAll), Shortcut::primary("a"), false };
    case MenuBarRole::Undo:
        return { "zub_undo", zub_core::undo_action_id(false), Shortcut::primary("z"), false };
    case MenuBarRole::Redo:
        return { "zub_redo", zub_core::undo_action_id(true), with_shift("z"), false };
    case MenuBarRole::Delete:
        return { "zub_delete", 0, std::nullopt, false };
    case MenuBarRole::About:
        return { "zub_about", zub_core::windows::about_action_id(), std::nullopt, false };
    case MenuBarRole::Quit:
        return { "zub_quit", 0, std::nullopt, false };
    case MenuBarRole::Settings:
        return { "zub_preferences", zub_core::windows::preferences_action_id(), Shortcut::primary(","), false };
    case MenuBarRole::Minimize:
        return { "zub_minimize", 0, std::nullopt, false };
    case MenuBarRole::Close:
        return { "zub_close", 0, std::nullopt, false };
    case MenuBarRole::FullScreen:
        return { "zub_fullscreen", 0, std::nullopt, false };
    case MenuBarRole::NewWindow:
        return { "zub_new_window", zub_core::windows::new_window_action_id(), Shortcut::primary("n"), true };
    case MenuBarRole::CheckForUpdates:
        return { "zub_check_for_updates", zub_core::windows::check_for_updates_action_id(), std::nullopt, true };
    }
    return {};
}

} // namespace

std::vector<MenuEntry> MenuSource::entries() const
{
    if (const auto* fixed = std::get_if<std::vector<MenuEntry>>(&value))
        return *fixed;
    const Derived& derive = std::get<Derived>(value);
    return derive ? derive() : std::vector<MenuEntry> {};
}

MenuEntry menu_separator()
{
    MenuEntry entry;
    entry.separator = true;
    return entry;
}

std::vector<MenuItem> lower_menu_with(std::vector<MenuEntry> entries, const Register& register_action)
{
    std::vector<MenuItem> out;
    out.reserve(entries.size());
    for (MenuEntry& entry : entries) {
        if (entry.separator) {
            out.push_back(MenuItem::separator());
            continue;
        }
        if (entry.submenu) {
            MenuItem::Submenu sub;
            sub.title = entry.title.resolve();
            sub.children = lower_menu_with(std::move(*entry.submenu), register_action);
            sub.role = entry.m_menu_role;
            out.push_back(MenuItem { std::move(sub) });
            continue;
        }
        MenuItem::Item item;
        if (entry.m_action)
            item.action = register_action(entry.m_action);
        item.enabled = entry.m_enabled.get();
        std::optional<Shortcut> shortcut = std::move(entry.m_shortcut);
        std::optional<RoleLowering> role;
        if (entry.m_role)
            role = role_lowering(*entry.m_role);
        if (role && item.action == 0) {
            item.action = role->action;
            if (!shortcut)
                shortcut = role->shortcut;
            if (role->needs_action && role->action == 0)
                item.enabled = false;
        }
        item.title = entry.title.resolve();
        if (item.title.empty() && role)
            item.title = zub_localization::t(role->title_key);
        if (entry.m_checked)
            item.checked = entry.m_checked->get();
        item.id = std::move(entry.m_id);
        item.shortcut = std::move(shortcut);
        item.also_shortcuts = std::move(entry.m_also_shortcuts);
        for (auto& command : entry.m_key_commands)
            item.key_commands.push_back(
                { std::move(command.key), register_action(command.action), command.enabled.get() });
        item.icon = std::move(entry.m_icon);
        item.role = entry.m_role;
        out.push_back(MenuItem { std::move(item) });
    }
    return out;
}

std::vector<MenuItem> lower_menu(std::vector<MenuEntry> entries)
{
    return lower_menu_with(std::move(entries), [](zub_base::SharedFunction<void()> action) {
        return zub_core::menu::register_menu_action(std::move(action));
    });
}

std::vector<MenuItem> lower_menu_scoped(std::vector<MenuEntry> entries)
{
    return lower_menu_with(std::move(entries), [](zub_base::SharedFunction<void()> action) {
        return zub_core::menu::register_scoped_menu_action(std::move(action));
    });
}

void install_menu(MenuSlot& slot, MenuSource source, zub_base::SharedFunction<void(std::vector<MenuItem>)> apply)
{
    if (std::optional<zub_reactive::Scope> previous = std::exchange(slot, std::nullopt); previous && previous->is_alive())
        previous->dispose();
    zub_reactive::Scope scope = zub_reactive::Scope::root().create_child();
    scope.enter([&] {
        // What a run makes (memos its entries read) lasts until the next run,
        // so that entries can depend on a memo and stay as they are while its
        // value does.
        zub_reactive::create_reaction(
            [source = std::move(source), apply = std::move(apply), last = std::optional<std::vector<MenuItem>>(),
             made = std::optional<zub_reactive::Scope>()]() mutable {
                static_cast<void>(zub_localization::locale().get());
                if (made && made->is_alive())
                    made->dispose();
                made = zub_reactive::Scope::current().create_child();
                std::vector<MenuItem> items = made->enter([&] { return lower_menu(source.entries()); });
                if (last && *last == items)
                    return;
                zub_reactive::untrack([&] { apply(items); });
                last = std::move(items);
            },
            zub_reactive::EFFECT_CLASS);
    });
    slot = scope;
}

bool Share::present() &&
{
    std::vector<zub_core::tree::ShareItem> items;
    for (ShareAction& action : m_actions) {
        zub_core::tree::ShareItem item;
        item.title = action.title.initial();
        if (action.m_icon)
            item.symbol = *action.m_icon;
        item.action = std::move(action.m_action);
        items.push_back(std::move(item));
    }
    // The tree's share takes the subject first and then what is shared.
    return zub_core::tree::present_share(std::move(m_title), std::move(m_text), std::move(items), std::move(m_anchor));
}

bool share_support() { return zub_core::tree::share_support() != zub_spec::Support::Unsupported; }

void app_menu(MenuSource::Derived content)
{
    thread_local MenuSlot app_menu_scope;
    install_menu(app_menu_scope, MenuSource { std::move(content) },
                 [](std::vector<MenuItem> items) { zub_core::menu::set_app_menu(std::move(items)); });
}

} // namespace zub_pieces::menus
