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

WrapOp op_context_menu(std::vector<menus::MenuEntry> entries)
{
    return [entries = std::move(entries)](Builder content) mutable -> Builder {
        return [entries = std::move(entries), content = std::move(content)](BuildCx& cx) mutable {
            RNode host = menu_host(cx);
            BuildCx in_host(host);
            RNode node = content(in_host);
            content = nullptr;
            auto items = std::make_shared<const std::vector<zub_spec::MenuItem>>(
                menus::lower_menu_scoped(std::move(entries)));
            with_tree([&](TreeOps& tree) { tree.set_context_menu(node, *items); });
            menus::mount_composed_menu(in_host, node, [items](zub_geometry::Point) { return *items; });
            with_tree([&](TreeOps& tree) { tree.forward_whole_row(host, node); });
            return node;
        };
    };
}

WrapOp op_context_menu_fn(MenuFunction menu)
{
    return [menu = std::move(menu)](Builder content) mutable -> Builder {
        return [menu = std::move(menu), content = std::move(content)](BuildCx& cx) mutable {
            RNode host = menu_host(cx);
            BuildCx in_host(host);
            RNode node = content(in_host);
            content = nullptr;
            zub_spec::MenuBuilder scoped = scoped_menu(std::move(menu));
            with_tree([&](TreeOps& tree) { tree.set_context_menu_fn(node, scoped); });
            menus::mount_composed_menu(in_host, node, scoped);
            with_tree([&](TreeOps& tree) { tree.forward_whole_row(host, node); });
            return node;
        };
    };
}

} // namespace zub_pieces::decorators
