#include <zub_core/shortcuts/shortcuts.hpp>

#include <fmt/format.h>

#include <zub_core/menu/menu.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::shortcuts {

namespace {

struct ShortcutState {
    std::vector<zub_spec::LauncherShortcut> dynamic;
    std::vector<std::pair<std::string, std::uint64_t>> actions;
};

ShortcutState& state() { return zub_core::detail::ThreadState<ShortcutState>::get("zub_core::shortcuts"); }

zub_spec::MenuItem entry(std::string title, const std::string& address)
{
    zub_spec::MenuItem::Item item;
    item.title = std::move(title);
    item.id = fmt::format("shortcut:{}", address);
    item.action = action_for(address);
    return { std::move(item) };
}

} // namespace

std::vector<std::pair<std::string, std::string>> launcher_shortcuts() { return {}; }

void set_launcher_shortcuts(std::vector<zub_spec::LauncherShortcut> shortcuts)
{
    state().dynamic = shortcuts;
    tree::with_tree([&](tree::TreeOps& t) { t.set_launcher_shortcuts(shortcuts); });
    menu::install_dock_menu();
}

std::vector<zub_spec::LauncherShortcut> dynamic_shortcuts() { return state().dynamic; }

std::vector<zub_spec::MenuItem> shortcut_menu_items()
{
    std::vector<zub_spec::MenuItem> items;
    // The shortcut's id is the address it opens.
    for (const auto& shortcut : std::vector(state().dynamic))
        items.push_back(entry(shortcut.title, shortcut.id));
    for (const auto& [address, key] : launcher_shortcuts())
        items.push_back(entry(zub_localization::t(key), address));
    return items;
}

std::uint64_t action_for(std::string_view address)
{
    for (const auto& [known, id] : state().actions)
        if (known == address)
            return id;
    std::uint64_t id = menu::register_menu_action([copy = std::string(address)] {
        if (!copy.empty())
            tree::seams::request_open_url(copy);
    });
    state().actions.emplace_back(std::string(address), id);
    return id;
}

} // namespace zub_core::shortcuts
