// Scrolling, and the rows of lists and outlines worked as their native
// gestures would; the list and outline services decide what is allowed.

#include <fmt/core.h>

#include <zub_core/list/list.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>
#include <zub_reactive/flush.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

using zub_core::tree::ScrollTarget;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

Reply run(const ops::ScrollTo& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    ScrollTarget target { ScrollTarget::Top {} };
    bool reveal = false;
    if (s.edge) {
        if (*s.edge == "bottom")
            target = ScrollTarget { ScrollTarget::Bottom {} };
        else if (*s.edge == "leading")
            target = ScrollTarget { ScrollTarget::Leading {} };
        else if (*s.edge == "trailing")
            target = ScrollTarget { ScrollTarget::Trailing {} };
        else if (*s.edge != "top")
            return Reply::fail(fmt::format("scroll_to: unknown edge {} (top|bottom|leading|trailing)", quote(*s.edge)),
                               Retry::No);
    } else if (s.x || s.y) {
        target = ScrollTarget { ScrollTarget::Offset { s.x.value_or(0), s.y.value_or(0) } };
    } else {
        reveal = true;
    }
    if (reveal) {
        if (!with_tree([&](TreeOps& tree) { return tree.scroll_reveal(node, false); }))
            return Reply::fail(fmt::format("scroll_to: {} has no enclosing scroll", quote(s.id)), Retry::Yes);
    } else if (!with_tree([&](TreeOps& tree) { return tree.scroll_to_target(node, target, false); })) {
        return Reply::fail(fmt::format("scroll_to: {} does not support this scroll target", quote(s.id)), Retry::Yes);
    }
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::Reorder& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto moved = zub_core::list::list_try_reorder(node, static_cast<std::size_t>(s.from), static_cast<std::size_t>(s.to));
    if (moved.is_error())
        return Reply::fail(fmt::format("reorder {} {}->{}: {}", quote(s.id), s.from, s.to, moved.error()), Retry::No);
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::DeleteRow& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto deleted = zub_core::list::list_try_delete(node, static_cast<std::size_t>(s.row));
    if (deleted.is_error())
        return Reply::fail(fmt::format("delete_row {} {}: {}", quote(s.id), s.row, deleted.error()), Retry::No);
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::SwipeRow& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    zub_spec::SwipeEdge edge = zub_spec::SwipeEdge::Trailing;
    if (s.edge) {
        if (*s.edge == "leading")
            edge = zub_spec::SwipeEdge::Leading;
        else if (*s.edge != "trailing")
            return Reply::fail(fmt::format("swipe_row {}: edge {} (leading|trailing)", quote(s.id), quote(*s.edge)),
                               Retry::No);
    }
    std::optional<std::string> expected = s.label;
    if (!expected && s.key)
        expected = format_key(*s.key);
    auto swiped = zub_core::list::list_try_swipe(node, static_cast<std::size_t>(s.row), edge,
                                                 static_cast<std::size_t>(s.action),
                                                 expected ? std::optional<std::string_view>(*expected) : std::nullopt);
    if (swiped.is_error())
        return Reply::fail(fmt::format("swipe_row {} {}: {}", quote(s.id), s.row, swiped.error()), Retry::No);
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::Expand& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto driver = zub_core::tree_driver::tree_driver(node);
    if (!driver)
        return Reply::fail(fmt::format("expand {}: no tree at this node", quote(s.id)), Retry::No);
    auto token = driver->token_of_key ? driver->token_of_key(s.row) : std::nullopt;
    if (!token)
        return Reply::fail(fmt::format("expand {}: no row {}", quote(s.id), quote(s.row)), Retry::Yes);
    ZUB_STEP_TRY(emit(s.id, zub_spec::events::Disclosure { *token, s.expanded }));
    return Reply::success();
}

Reply run(const ops::TreeMove& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto driver = zub_core::tree_driver::tree_driver(node);
    if (!driver)
        return Reply::fail(fmt::format("tree_move {}: no tree at this node", quote(s.id)), Retry::No);
    auto token_of = [&](const std::string& key) {
        return driver->token_of_key ? driver->token_of_key(key) : std::nullopt;
    };
    auto token = token_of(s.row);
    if (!token)
        return Reply::fail(fmt::format("tree_move {}: no row {}", quote(s.id), quote(s.row)), Retry::Yes);
    zub_core::tree_driver::Parent parent;
    if (s.parent) {
        parent = token_of(*s.parent);
        if (!parent)
            return Reply::fail(fmt::format("tree_move {}: no parent row {}", quote(s.id), quote(*s.parent)),
                               Retry::Yes);
    }
    auto index = s.index ? std::optional<std::size_t>(static_cast<std::size_t>(*s.index)) : std::nullopt;
    auto moved = zub_core::tree_driver::tree_try_move(node, *token, parent, index);
    if (moved.is_error())
        return Reply::fail(fmt::format("tree_move {} {}: {}", quote(s.id), quote(s.row), moved.error()), Retry::No);
    zub_reactive::flush_sync();
    return Reply::success();
}

} // namespace zub_script::steps
