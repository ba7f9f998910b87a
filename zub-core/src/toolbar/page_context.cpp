#include <zub_core/toolbar/page_context.hpp>

#include <vector>

#include <zub_core/tree/access.hpp>

#include "tree/thread_state.hpp"

namespace zub_core::toolbar {

namespace {

struct PageContext {
    std::vector<PageFrame> page_stack;
    std::optional<tree::RNode> building;
};

PageContext& context() { return zub_core::detail::ThreadState<PageContext>::get("zub_core::toolbar"); }

} // namespace

namespace detail {

void push_page(PageFrame frame) { context().page_stack.push_back(std::move(frame)); }

void pop_page()
{
    // The gate is released after the frame has left the stack.
    PageContext* cx = zub_core::detail::ThreadState<PageContext>::get_or_null();
    if (!cx || cx->page_stack.empty())
        return;
    PageFrame frame = std::move(cx->page_stack.back());
    cx->page_stack.pop_back();
}

std::optional<tree::RNode> swap_building(std::optional<tree::RNode> window)
{
    PageContext* cx = zub_core::detail::ThreadState<PageContext>::get_or_null();
    if (!cx)
        return std::nullopt;
    return std::exchange(cx->building, window);
}

std::optional<tree::RNode> building()
{
    PageContext* cx = zub_core::detail::ThreadState<PageContext>::get_or_null();
    return cx ? cx->building : std::nullopt;
}

void reset_page_context()
{
    PageContext* cx = zub_core::detail::ThreadState<PageContext>::get_or_null();
    if (!cx)
        return;
    std::vector<PageFrame> frames = std::move(cx->page_stack);
    cx->page_stack.clear();
    cx->building.reset();
}

} // namespace detail

tree::RNode window_being_built()
{
    if (auto window = context().building)
        return *window;
    return tree::with_tree([](tree::TreeOps& t) { return t.root_node(); });
}

tree::RNode current_page_window()
{
    if (!context().page_stack.empty())
        return context().page_stack.back().window;
    return window_being_built();
}

Chrome current_chrome()
{
    if (!context().page_stack.empty())
        return Chrome::page(context().page_stack.back().page);
    return Chrome::window(window_being_built());
}

PageGate current_page_gate()
{
    if (context().page_stack.empty())
        return {};
    return context().page_stack.back().gate;
}

zub_spec::ToolbarColumn current_page_column()
{
    if (context().page_stack.empty())
        return 0;
    return context().page_stack.back().column;
}

} // namespace zub_core::toolbar
