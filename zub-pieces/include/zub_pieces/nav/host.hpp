#pragma once

// What a navigation host (a stack, a selector, a master-detail pair) hands to
// the pages it builds: the host context with its shared cells, the native
// page node, the captured toolbar page frame of a page, and the gates that
// decide which page's toolbar items show.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_pieces/nav/back.hpp>
#include <zub_reactive/binding.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::nav {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::layout::PaneSizes;
using zub_core::toolbar::PageGate;
using zub_spec::props::NavPresentation;

using BackListener = zub_base::SharedFunction<void(bool)>;
using BackListeners = std::shared_ptr<std::vector<BackListener>>;

// Copies share the cells.
struct NavHostCx {
    RNode node;
    PaneSizes page_sizes = std::make_shared<std::map<RNode, zub_geometry::Size>>();
    // The host hands a back event on its node to the last one.
    BackListeners back_listeners = std::make_shared<std::vector<BackListener>>();
    // While set the host takes no levels of a nested stack.
    std::shared_ptr<bool> split = std::make_shared<bool>(false);
    std::shared_ptr<std::uint64_t> votes = std::make_shared<std::uint64_t>(0);

    // Casts or withdraws one vote; the node hears of it only when the count
    // crosses zero. A withdrawal never takes the count below zero.
    void vote_guard(bool on) const;
};

// The innermost enclosing host; none outside every host or when the
// innermost entry hides the hosts outside it.
std::optional<NavHostCx> current_nav_host();
// Entries currently on the host stack (a none entry counts).
std::size_t nav_host_depth();

namespace detail {
void push_nav_host(std::optional<NavHostCx> host);
void pop_nav_host();
} // namespace detail

template <class F>
decltype(auto) with_nav_host(std::optional<NavHostCx> host, F&& body)
{
    detail::push_nav_host(std::move(host));
    struct Pop {
        ~Pop() { detail::pop_nav_host(); }
    } pop;
    return std::forward<F>(body)();
}

// A captured toolbar page frame.
struct PageContext {
    RNode window;
    PageGate gate;
    zub_core::toolbar::Chrome chrome;
    zub_spec::ToolbarColumn column = 0;

    static PageContext current();
    using Slot = std::shared_ptr<std::optional<PageContext>>;
    // Building the result re-enters the frame the slot holds at build time.
    static AnyPiece enter(Slot slot, AnyPiece piece);
};

// One page of a host: a "zub.nav_page" node that records the sizes its view reports.
RNode nav_page(BuildCx& cx, zub_spec::props::NavPageProps props, PaneSizes page_sizes);

// The gate of a master-detail list layer: open while the page is active and
// either both columns show or the detail is not shown over the list.
PageGate list_layer_gate(std::optional<zub_reactive::Signal<bool>> active,
                         std::optional<zub_reactive::AnyBinding<bool>> detail_shown,
                         std::optional<zub_reactive::Signal<NavPresentation>> presentation);
// The gate restricted to the page being built; the gate itself outside pages.
PageGate within_page_gate(PageGate gate);

// Builds a mounted document with its predicate as the innermost page and its
// toolbar items in a page frame of its own (column 3).
RNode with_document_active(PageActive predicate, RNode chrome_node, PageGate gate, RNode window, AnyPiece piece,
                           BuildCx& cx);

// Registers a navigation level with the page-active conditions in force now,
// its layer read from the cell, at the host depth plus `depth`; it is
// unregistered with the current scope.
void register_route_surface_in_layer(std::shared_ptr<std::uint64_t> layer, std::uint64_t depth,
                                     zub_core::nav::NavController level);
// The same for a level inside the enclosing cover's page, if any.
void register_route_surface(zub_core::nav::NavController level);

// Cover layers are numbered 1, 2, 3, … per thread.
std::uint64_t take_cover_layer();
// Counts one more routed one-of-N selector at the current host depth; answers the new count.
std::size_t note_routed_one_of_n();

} // namespace zub_pieces::nav
