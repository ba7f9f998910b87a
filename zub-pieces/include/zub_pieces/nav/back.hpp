#pragma once

// Back handlers of pieces: a piece that intercepts the system back, for the
// node it belongs to. A handler inside a presented cover's page is asked
// before those beneath the cover; within a layer the deepest node wins.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_core/nav/back.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_reactive/keys.hpp>

namespace zub_pieces::nav {

using zub_core::tree::RNode;

// What a presented cover provides to its page through the scope context:
// its current layer (0 while it shows nothing) and how many covers the page
// is nested in.
struct NavLayer {
    std::shared_ptr<std::uint64_t> layer = std::make_shared<std::uint64_t>(0);
    std::uint64_t depth = 0;
};

using PageActive = zub_base::SharedFunction<bool()>;

// Runs `body` with `predicate` as the innermost page-active condition of
// everything installed meanwhile.
template <class F>
decltype(auto) with_page_active(PageActive predicate, F&& body);

// Registers `action` for `node` until the current scope is disposed. It
// wins a system back only while `enabled` reads true and every enclosing
// page is active. Answers the effect that keeps the system back gesture in step.
zub_reactive::NodeKey install_back_handler(RNode node, canvas::Reactive<bool> enabled,
                                           zub_base::SharedFunction<void()> action);

// One step back in the window's navigation: the frontmost, innermost level
// that can go back does, else the winning back handler runs. False when
// nothing went back.
bool nav_back();

// A deferred go-ahead: `proceed` runs the held action.
class BackRequest {
public:
    explicit BackRequest(zub_base::SharedFunction<void()> action) : m_action(std::move(action)) {}
    void proceed() const
    {
        if (m_action)
            m_action();
    }

private:
    zub_base::SharedFunction<void()> m_action;
};

namespace detail {
void push_page_active(PageActive predicate);
void pop_page_active();
// Takes the innermost predicate off, if there is one.
std::optional<PageActive> take_page_active();
// The predicates in force now, outermost first.
std::vector<PageActive> page_active_snapshot();
} // namespace detail

// True while every predicate of the snapshot is; stops at the first false.
bool all_pages_active(const std::vector<PageActive>& pages);

template <class F>
decltype(auto) with_page_active(PageActive predicate, F&& body)
{
    detail::push_page_active(std::move(predicate));
    struct Pop {
        ~Pop() { detail::pop_page_active(); }
    } pop;
    return std::forward<F>(body)();
}

} // namespace zub_pieces::nav
