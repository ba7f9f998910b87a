#include "nav/selector_core.hpp"

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_core/list/list.hpp>
#include <zub_reactive/reaction.hpp>

namespace zub_pieces::nav::detail {

namespace props = zub_spec::props;

props::NavMenuProps row_list_props(const NavRows& rows, std::optional<std::size_t> selected,
                                   const std::optional<SidebarDrag>& drag)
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
    if (drag) {
        record.regroup = drag->as_regroup() != nullptr;
        for (const std::string& key : rows.keys) {
            NavDrag cls = drag->drag(key);
            record.movable.push_back(cls != NavDrag::Fixed);
            record.sorted.push_back(cls == NavDrag::Sorted);
        }
    }
    return record;
}

namespace {

// The rows as they are now, without subscribing the caller to anything.
std::optional<NavRows> current_rows(const std::weak_ptr<SelectorCore>& weak)
{
    auto selector = weak.lock();
    if (!selector)
        return std::nullopt;
    return zub_reactive::untrack([&] { return selector->items->derive(); });
}

// Scripted reorders of the row list, in display positions.
zub_core::list::ScriptedReorder scripted_hook(const std::weak_ptr<SelectorCore>& weak, const SidebarDrag& drag)
{
    return [weak, drag](std::size_t from, std::size_t to) -> zub_base::Result<std::size_t, std::string_view> {
        std::optional<NavRows> rows = current_rows(weak);
        if (!rows)
            return zub_base::Err(std::string_view("no list at this node"));
        if (const NavReorder* reorder = drag.as_reorder())
            return script_nav_reorder(std::span<const Key>(rows->keys), rows->section_titles, *reorder, from, to);
        const NavRegroup& regroup = *drag.as_regroup();
        RuleOutcome<NavDrop> outcome = RegroupRows::from_nav(std::move(*rows)).display_drop(regroup.drag, from, to);
        if (outcome.is_refused())
            return zub_base::Err(outcome.refusal());
        if (outcome.is_accepted())
            regroup.on_drop(std::move(outcome).value());
        return to;
    };
}

// Native drags report row positions; refusals are not shown.
void on_native_drag(const std::weak_ptr<SelectorCore>& weak, const SidebarDrag& drag, const zub_spec::Event& event)
{
    if (const auto* moved = event.get_if<zub_spec::events::RowMoved>()) {
        const NavReorder* reorder = drag.as_reorder();
        if (!reorder)
            return;
        std::optional<NavRows> rows = current_rows(weak);
        // Held to the span rule of a scripted reorder: the native list may
        // not keep a drag inside its section by itself.
        if (rows && native_move_allowed(std::span<const Key>(rows->keys), rows->section_titles, *reorder, moved->from,
                                        moved->to))
            reorder->on_reorder(rows->keys[moved->from], rows->keys[moved->to]);
        return;
    }
    if (const auto* dropped = event.get_if<zub_spec::events::RowRegrouped>()) {
        const NavRegroup* regroup = drag.as_regroup();
        std::optional<NavRows> rows = current_rows(weak);
        if (!regroup || !rows)
            return;
        // The event carries the row it lands before, the dragged row and the section's opening row.
        RuleOutcome<NavDrop> outcome
            = RegroupRows::from_nav(std::move(*rows)).drop_at(regroup->drag, dropped->first, dropped->second, dropped->group);
        if (outcome.is_accepted())
            regroup->on_drop(std::move(outcome).value());
    }
}

} // namespace

RNode build_row_list(const std::shared_ptr<SelectorCore>& core, const NavRows& rows, BuildCx& cx)
{
    std::optional<std::size_t> selected = core->index_of(core->selection.peek());
    zub_core::layout::Flex flex;
    flex.grows_horizontally = true;
    flex.grows_vertically = true;
    const std::optional<SidebarDrag>& drag = core->options.drag;
    RNode menu = cx.leaf("zub.nav_menu", row_list_props(rows, selected, drag), flex);
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { t.set_id(menu, std::string(drag ? ZUB_ELEMENT_ID("nav_reorder_list").text() : ZUB_ELEMENT_ID("nav_menu").text())); });
    core->sidebar_node = menu;
    std::weak_ptr<SelectorCore> weak = core;
    if (drag) {
        // The tree drops the hook when it releases the node.
        zub_core::list::set_scripted_reorder(menu, scripted_hook(weak, *drag));
        cx.on(menu, [weak, rules = *drag](const zub_spec::Event& event) { on_native_drag(weak, rules, event); });
    }
    cx.on(menu, [weak](const zub_spec::Event& event) {
        const auto* chosen = event.get_if<zub_spec::events::Selected>();
        auto selector = weak.lock();
        if (chosen && selector)
            selector->choose_row(chosen->index);
    });
    return menu;
}

} // namespace zub_pieces::nav::detail
