#include <zub_pieces/menus/composed_menu.hpp>

#include <algorithm>
#include <memory>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/nav/cover.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_pieces::menus {

namespace layout = zub_core::layout;
using decorators::Decorated;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_geometry::Color;
using zub_geometry::Insets;

namespace {

constexpr std::string_view EN_SPACE = "\u2002";
constexpr std::string_view CHECK = "\u2713";

std::string row_text(const zub_spec::MenuItem::Item& item)
{
    if (!item.checked)
        return item.title;
    if (*item.checked)
        return std::string(CHECK) + std::string(EN_SPACE) + item.title;
    return std::string(EN_SPACE) + std::string(EN_SPACE) + item.title;
}

AnyPiece item_row(const zub_spec::MenuItem::Item& item, std::size_t index, MenuKey key, double side)
{
    std::string id = item.id ? *item.id : std::string(ZUB_ELEMENT_ID_KEYED("zub_menu_item", index).text());
    auto label = Decorated(leaves::label(row_text(item))).padding(Insets { 5, side, 5, side }).width(COMPOSED_MENU_WIDTH);
    AnyPiece row = (item.enabled && item.action != 0)
        ? AnyPiece::make(std::move(label).background(Color { 0, 0, 0, 0 }).on_tap([key, action = item.action] {
              key.set(std::nullopt);
              zub_core::menu::dispatch_menu_action(action);
          }))
        : AnyPiece::make(std::move(label).opacity(0.45));
    return AnyPiece(zub_core::build::PieceFn([row = std::move(row), id = std::move(id)](BuildCx& cx) mutable {
        RNode node = std::move(row).build(cx);
        with_tree([&](TreeOps& t) { t.set_id(node, id); });
        return node;
    }));
}

} // namespace

void composed_menu_rows(std::span<const zub_spec::MenuItem> items, std::size_t& counter, MenuKey key,
                        std::vector<AnyPiece>& rows, double indent)
{
    const double side = indent + 12;
    for (const zub_spec::MenuItem& entry : items) {
        if (const auto* sub = std::get_if<zub_spec::MenuItem::Submenu>(&entry.value)) {
            rows.push_back(AnyPiece::make(
                Decorated(leaves::label(sub->title)).padding(Insets { 5, side, 5, side }).width(COMPOSED_MENU_WIDTH).opacity(0.55)));
            composed_menu_rows(sub->children, counter, key, rows, side);
        } else if (std::holds_alternative<zub_spec::MenuItem::Separator>(entry.value)) {
            rows.push_back(AnyPiece::make(Decorated(leaves::divider()).padding(Insets { 4, 0, 4, 0 })));
        } else {
            const std::size_t index = counter++;
            rows.push_back(item_row(std::get<zub_spec::MenuItem::Item>(entry.value), index, key, side));
        }
    }
}

ComposedMenuHost composed_menu_host(std::span<const zub_spec::MenuItem> items, MenuKey key, double x, double y)
{
    std::vector<AnyPiece> rows;
    std::size_t counter = 0;
    composed_menu_rows(items, counter, key, rows, 0);
    auto panel = Decorated(containers::column(std::move(rows)).spacing(0.0).align(containers::CrossAlignment::Center))
                     .padding(Insets { 5, 0, 5, 0 })
                     .background([] {
                         return zub_core::dark_mode() ? Color { 0.22, 0.22, 0.24, 1 } : Color { 0.97, 0.97, 0.97, 1 };
                     })
                     .corner_radius(8);
    auto backdrop = Decorated(leaves::spacer()).background(Color { 0, 0, 0, 0 }).on_tap([key] { key.set(std::nullopt); });
    return ComposedMenuHost { AnyPiece::make(std::move(backdrop)), AnyPiece::make(std::move(panel)), x, y };
}

RNode ComposedMenuHost::build(BuildCx& cx) &&
{
    layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    RNode host = cx.layout_only(std::make_shared<MenuPlace>(x, y), flex, false);
    BuildCx inner(host);
    std::move(backdrop).build(inner);
    std::move(panel).build(inner);
    return host;
}

layout::Size MenuPlace::measure(layout::LayoutOps&, const std::vector<RNode>&, layout::Proposal proposal) const
{
    return layout::Size { proposal.width.value_or(0), proposal.height.value_or(0) };
}

void MenuPlace::place(layout::LayoutOps& cx, const std::vector<RNode>& children, layout::Rect bounds) const
{
    if (children.empty())
        return;
    const double w_host = bounds.width;
    const double h_host = bounds.height;
    cx.measure_child(children[0], layout::Proposal { w_host, h_host });
    cx.place_child(children[0], layout::Rect { 0, 0, w_host, h_host });
    if (children.size() < 2)
        return;
    layout::Size panel = cx.measure_child(children[1], layout::Proposal { COMPOSED_MENU_WIDTH, std::nullopt });
    double left = x;
    double top = y;
    if (w_host > 1 && h_host > 1) {
        left = std::max(std::min(x, w_host - panel.width), 0.0);
        top = std::max(std::min(y, h_host - panel.height), 0.0);
    }
    cx.place_child(children[1], layout::Rect { left, top, panel.width, panel.height });
}

std::optional<double> MenuPlace::baseline(layout::LayoutOps&, const std::vector<RNode>&, layout::Size) const
{
    return std::nullopt;
}

namespace {

struct Pending {
    std::vector<zub_spec::MenuItem> items;
    double x = 0;
    double y = 0;
};

} // namespace

RNode mount_composed_menu(BuildCx& cx, RNode node, zub_spec::MenuBuilder provider)
{
    auto open = zub_reactive::Signal<bool>::create(false);
    MenuKey key = zub_reactive::Signal<std::optional<std::string>>::create(std::nullopt);
    auto pending = std::make_shared<Pending>();

    cx.on(node, [provider, open, key, pending](const zub_spec::Event& event) {
        const auto* request = event.get_if<zub_spec::events::MenuRequested>();
        if (!request)
            return;
        std::vector<zub_spec::MenuItem> items = provider(zub_geometry::Point { request->x, request->y });
        if (items.empty())
            return;
        pending->items = std::move(items);
        pending->x = request->x2;
        pending->y = request->y2;
        open.set(true);
        key.set(std::string("menu"));
    });

    auto popup = structure::when([open] { return open.get(); }, [key, pending] {
        return nav::cover(key, [key, pending](const std::string&) {
                   return composed_menu_host(pending->items, key, pending->x, pending->y);
               })
            .routable(false)
            .background([](const std::string&) { return Color { 0, 0, 0, 0 }; });
    });
    return zub_core::build::build(std::move(popup), cx);
}

} // namespace zub_pieces::menus
