#include <zub_pieces/menus/menu_button.hpp>

#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/decorators/layout_ops.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::menus {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

RNode MenuButton::build(BuildCx& cx) &&
{
    // The wrapper takes the button's size and holds the composed popup too.
    RNode wrapper = cx.layout_only(std::make_shared<decorators::OverlayHost>(), zub_core::layout::Flex {}, false);
    BuildCx in_wrapper(wrapper);
    RNode button = std::move(m_button).build(in_wrapper);

    // The items of the latest opening live in this scope until the next one.
    auto opening = std::make_shared<std::optional<zub_reactive::Scope>>();
    zub_reactive::Scope owner = zub_reactive::Scope::current();
    owner.on_cleanup([opening] {
        if (std::optional<zub_reactive::Scope> scope = std::exchange(*opening, std::nullopt); scope && scope->is_alive())
            scope->dispose();
    });

    // The provider, native and composed alike.
    zub_spec::MenuBuilder provider([menu = std::move(m_menu), enabled = m_enabled, opening, owner](zub_geometry::Point) {
        if (!enabled.get_untracked())
            return std::vector<zub_spec::MenuItem> {};
        if (std::optional<zub_reactive::Scope> scope = std::exchange(*opening, std::nullopt); scope && scope->is_alive())
            scope->dispose();
        zub_reactive::Scope scope = owner.create_child();
        std::vector<zub_spec::MenuItem> items = scope.enter([&] { return lower_menu_scoped(menu.entries()); });
        *opening = scope;
        return items;
    });
    with_tree([&](TreeOps& t) { t.set_button_menu(button, provider); });
    zub_core::tree::pump_events();
    zub_core::tree::run_deferred();

    // The menu is mounted, and the whole row forwards to the button.
    mount_composed_menu(in_wrapper, button, provider);
    with_tree([&](TreeOps& t) { t.forward_whole_row(wrapper, button); });
    return button;
}

} // namespace zub_pieces::menus
