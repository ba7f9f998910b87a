#include <zub_pieces/menus/menus.hpp>

#include <zub_core/menu/menu.hpp>

namespace zub_pieces::menus {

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
            sub.title = entry.title.initial();
            sub.children = lower_menu_with(std::move(*entry.submenu), register_action);
            sub.role = entry.menu_role;
            out.push_back(MenuItem { std::move(sub) });
            continue;
        }
        MenuItem::Item item;
        if (entry.m_action)
            item.action = register_action(entry.m_action);
        item.enabled = entry.m_enabled.get_untracked();
        item.title = entry.title.initial();
        if (entry.m_checked)
            item.checked = entry.m_checked->get_untracked();
        item.id = std::move(entry.id);
        item.shortcut = std::move(entry.shortcut);
        item.icon = std::move(entry.icon);
        item.role = entry.role;
        out.push_back(MenuItem { std::move(item) });
    }
    return out;
}

std::vector<MenuItem> lower_menu_scoped(std::vector<MenuEntry> entries)
{
    return lower_menu_with(std::move(entries), [](zub_base::SharedFunction<void()> action) {
        return zub_core::menu::register_scoped_menu_action(std::move(action));
    });
}

zub_core::tree::RNode mount_composed_menu(zub_core::build::BuildCx& cx, zub_core::tree::RNode, zub_spec::MenuBuilder)
{
    // The closed popup: the empty host of a conditional piece.
    return zub_core::build::build_absent(cx);
}

} // namespace zub_pieces::menus
