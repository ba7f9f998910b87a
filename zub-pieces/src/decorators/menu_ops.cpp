#include <zub_pieces/decorators/menu_ops.hpp>

#include <memory>
#include <optional>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/decorators/layout_ops.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::decorators {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

RNode menu_host(BuildCx& cx)
{
    static const zub_core::layout::LayoutRef host = std::make_shared<OverlayHost>();
    return cx.layout_only(host, zub_core::layout::Flex {}, false);
}

// Asks the menu function with each request inside a scope of its own, so a
// request's actions live until the next request or the build scope's end.
zub_spec::MenuBuilder scoped_menu(MenuFunction menu)
{
    auto last = std::make_shared<std::optional<zub_reactive::Scope>>();
    zub_reactive::Scope::current().on_cleanup([last] {
        if (auto scope = std::exchange(*last, std::nullopt))
            scope->dispose();
    });
    return [last, menu = std::move(menu)](zub_geometry::Point point) {
        if (auto previous = std::exchange(*last, std::nullopt))
            previous->dispose();
        zub_reactive::Scope request = zub_reactive::Scope::child();
        std::vector<zub_spec::MenuItem> items = request.enter([&] { return menus::lower_menu_scoped(menu(point)); });
        *last = request;
        return items;
    };
}

} // namespace

namespace {

// Builds the content in a menu host, lets `install` give its node a menu
// (with the host as the composed menu's build position), and hands the
// content's node on; the host carries the node's whole-row mark.
template <class State, class Install>
WrapOp hosted(State state, Install install)
{
    return [state = std::move(state), install](Builder content) mutable -> Builder {
        return [state = std::move(state), install, content = std::move(content)](BuildCx& cx) mutable {
            RNode host = menu_host(cx);
            BuildCx in_host(host);
            RNode node = content(in_host);
            content = nullptr;
            install(std::move(state), in_host, node);
            with_tree([&](TreeOps& tree) { tree.forward_whole_row(host, node); });
            return node;
        };
    };
}

} // namespace

WrapOp op_context_menu(std::vector<menus::MenuEntry> entries)
{
    return hosted(std::move(entries), [](std::vector<menus::MenuEntry> fixed, BuildCx& in_host, RNode node) {
        // Lowered once: every request shows these items.
        auto items = std::make_shared<const std::vector<zub_spec::MenuItem>>(menus::lower_menu_scoped(std::move(fixed)));
        with_tree([&](TreeOps& tree) { tree.set_context_menu(node, *items); });
        menus::mount_composed_menu(in_host, node, [items](zub_geometry::Point) { return *items; });
    });
}

WrapOp op_context_menu_fn(MenuFunction menu)
{
    return hosted(std::move(menu), [](MenuFunction computed, BuildCx& in_host, RNode node) {
        zub_spec::MenuBuilder scoped = scoped_menu(std::move(computed));
        with_tree([&](TreeOps& tree) { tree.set_context_menu_fn(node, scoped); });
        menus::mount_composed_menu(in_host, node, scoped);
    });
}

WrapOp op_context_menu_items(zub_spec::MenuBuilder items)
{
    return hosted(std::move(items), [](zub_spec::MenuBuilder provider, BuildCx& in_host, RNode node) {
        with_tree([&](TreeOps& tree) { tree.set_context_menu_fn(node, provider); });
        menus::mount_composed_menu(in_host, node, provider);
    });
}

} // namespace zub_pieces::decorators
