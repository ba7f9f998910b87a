#pragma once

// The composed popup of a menu, for toolkits without native button or
// context menus: a cover holding a transparent backdrop that closes it and a
// panel of rows placed at the request point, kept inside the window.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/menu.hpp>

namespace zub_pieces::menus {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using MenuKey = zub_reactive::Signal<std::optional<std::string>>;

// Rows are this wide, in points.
inline constexpr double COMPOSED_MENU_WIDTH = 220;

struct ComposedMenuHost {
    AnyPiece backdrop;
    AnyPiece panel;
    double x = 0;
    double y = 0;

    RNode build(BuildCx& cx) &&;
};

ComposedMenuHost composed_menu_host(std::span<const zub_spec::MenuItem> items, MenuKey key, double x, double y);
// Appends one row per item, submenus' items after their header and indented
// 12 points more; `counter` numbers the items across submenus.
void composed_menu_rows(std::span<const zub_spec::MenuItem> items, std::size_t& counter, MenuKey key,
                        std::vector<AnyPiece>& rows, double indent);

// Places the backdrop over the whole host and the panel at the wanted point,
// pushed back inside the host once the host has a size.
class MenuPlace final : public zub_core::layout::Layout {
public:
    MenuPlace(double wanted_x, double wanted_y) : x(wanted_x), y(wanted_y) {}

    zub_core::layout::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_core::layout::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_core::layout::Rect bounds) const override;
    std::optional<double> baseline(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_core::layout::Size size) const override;

    double x;
    double y;
};

} // namespace zub_pieces::menus
