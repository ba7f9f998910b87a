#include "nav/selector_core.hpp"

#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>

namespace zub_pieces::nav::detail {

namespace props = zub_spec::props;

props::NavMenuProps row_list_props(const NavRows& rows, std::optional<std::size_t> selected)
{
    props::NavMenuProps record;
    if (selected)
        record.selected = *selected;
    record.labels = rows.titles;
    record.icons = rows.icons;
    record.badges = rows.captions;
    record.accessories = rows.second_icons;
    record.accessory_tints = rows.second_tints;
    record.icon_tints = rows.icon_tints;
    record.sections = rows.section_titles;
    record.menus = rows.menus;
    return record;
}

RNode build_row_list(const std::shared_ptr<SelectorCore>& core, const NavRows& rows, BuildCx& cx)
{
    std::optional<std::size_t> selected = core->index_of(core->selection.peek());
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    RNode menu = cx.leaf("zub.nav_menu", row_list_props(rows, selected), flex);
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { t.set_id(menu, "nav_menu"); });
    core->sidebar_node = menu;
    std::weak_ptr<SelectorCore> weak = core;
    cx.on(menu, [weak](const zub_spec::Event& event) {
        const auto* chosen = event.get_if<zub_spec::events::Selected>();
        auto selector = weak.lock();
        if (chosen && selector)
            selector->choose_row(chosen->index);
    });
    return menu;
}

} // namespace zub_pieces::nav::detail
