#pragma once

// Context menus: fixed entries lowered once at build, or a function asked on
// every request, optionally with the request point. The piece sits in a
// layout-only host that also holds the composed menu; the operation hands on
// the piece's own node, not the host.

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_pieces/menus/menus.hpp>

namespace zub_pieces::decorators {

using MenuFunction = zub_base::SharedFunction<std::vector<menus::MenuEntry>(zub_geometry::Point)>;

// Fixed entries, or a function of the request point.
struct ContextMenuContent {
    std::variant<std::vector<menus::MenuEntry>, MenuFunction> value;

    // A list of entries, a callback without arguments (called on every
    // request) or a callback of the request point.
    template <class A>
    static ContextMenuContent into_context_menu(A&& content)
    {
        using D = std::remove_cvref_t<A>;
        if constexpr (std::is_same_v<D, ContextMenuContent>) {
            return std::forward<A>(content);
        } else if constexpr (std::is_same_v<D, std::vector<menus::MenuEntry>>) {
            return { std::forward<A>(content) };
        } else if constexpr (std::is_invocable_v<D&, zub_geometry::Point>) {
            return { MenuFunction(std::forward<A>(content)) };
        } else {
            static_assert(std::is_invocable_r_v<std::vector<menus::MenuEntry>, D&>,
                          "a context menu is a list of entries or a callback that returns them");
            return { MenuFunction([f = D(std::forward<A>(content))](zub_geometry::Point) mutable { return f(); }) };
        }
    }
};

WrapOp op_context_menu(std::vector<menus::MenuEntry> entries);
WrapOp op_context_menu_fn(MenuFunction menu);
// Items lowered elsewhere, whose actions their maker registered, asked on every request.
WrapOp op_context_menu_items(zub_spec::MenuBuilder items);

} // namespace zub_pieces::decorators
