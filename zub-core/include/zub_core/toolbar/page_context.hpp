#pragma once

// The build-time context of toolbar contributions: the pages being built, as
// a stack of frames that the navigation pieces push around each page, and the
// window whose content is being built. Both are strictly nested and unwind
// with the function they wrap, a panic included.

#include <optional>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/toolbar.hpp>

namespace zub_core::toolbar {

// While it answers false the page's toolbar items are hidden. Empty: no gate.
using PageGate = zub_base::SharedFunction<bool()>;

struct PageFrame {
    tree::RNode page;
    tree::RNode window;
    PageGate gate;
    zub_spec::ToolbarColumn column = 0;
};

// The owner of contributed items: a whole window's bar or one page.
struct Chrome {
    enum class Kind : std::uint8_t { Window, Page };
    Kind kind = Kind::Window;
    tree::RNode node;

    static Chrome window(tree::RNode root) { return { Kind::Window, root }; }
    static Chrome page(tree::RNode page) { return { Kind::Page, page }; }
    friend bool operator==(const Chrome&, const Chrome&) = default;
};

// The root of the window being built; else the tree's root node (stops the
// process without an installed tree).
tree::RNode window_being_built();
// The top frame's window, else window_being_built.
tree::RNode current_page_window();
// The top frame's page, else the window being built.
Chrome current_chrome();
// The top frame's own gate; frames below are not consulted.
PageGate current_page_gate();
// The top frame's column, 0 outside any page.
zub_spec::ToolbarColumn current_page_column();

namespace detail {
void push_page(PageFrame frame);
void pop_page();
std::optional<tree::RNode> swap_building(std::optional<tree::RNode> window);
// The window set by with_window, if one is.
std::optional<tree::RNode> building();
// Forgets the frames and the window being built (the toolbar reset).
void reset_page_context();

struct PagePop {
    ~PagePop() { pop_page(); }
};
struct BuildingRestore {
    std::optional<tree::RNode> saved;
    ~BuildingRestore() { swap_building(saved); }
};
} // namespace detail

template <class F>
decltype(auto) with_page_in(tree::RNode page, PageGate gate, zub_spec::ToolbarColumn column, tree::RNode window, F&& f)
{
    detail::push_page(PageFrame { page, window, std::move(gate), column });
    detail::PagePop pop;
    return std::forward<F>(f)();
}

template <class F>
decltype(auto) with_page_gated(tree::RNode page, PageGate gate, zub_spec::ToolbarColumn column, F&& f)
{
    return with_page_in(page, std::move(gate), column, window_being_built(), std::forward<F>(f));
}

// Master-detail detail pages: no gate, column 3.
template <class F>
decltype(auto) with_page(tree::RNode page, F&& f)
{
    return with_page_in(page, PageGate {}, zub_spec::ToolbarColumn { 3 }, window_being_built(), std::forward<F>(f));
}

// Content built inside belongs to that window.
template <class F>
decltype(auto) with_window(tree::RNode window, F&& f)
{
    detail::BuildingRestore restore { detail::swap_building(window) };
    return std::forward<F>(f)();
}

} // namespace zub_core::toolbar
