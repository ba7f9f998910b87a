#include <zub_core/nav/back.hpp>

#include <algorithm>

#include <zub_base/log.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_reactive/reaction.hpp>

#include "nav/state.hpp"

namespace zub_core::nav {

namespace {

HandlerRef complete(BackHandler h)
{
    if (!h.layer)
        h.layer = [] { return std::uint64_t { 0 }; };
    if (!h.active)
        h.active = [] { return true; };
    if (!h.wants)
        h.wants = [] { return false; };
    if (!h.run)
        h.run = [] {};
    return std::make_shared<const BackHandler>(std::move(h));
}

std::vector<HandlerRef> back_handlers_newest_first()
{
    std::vector<HandlerRef> out;
    const auto& list = state().back_handlers;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        out.push_back(it->second);
    return out;
}

bool takes_back(const BackHandler& h) { return h.active() && h.wants(); }

HandlerRef winning_back_handler()
{
    std::vector<HandlerRef> handlers = back_handlers_newest_first();
    // Depths only when the tree can be asked now; while it is borrowed the
    // order falls back to layer and age.
    std::vector<std::uint32_t> depths(handlers.size(), 0);
    tree::with_tree_if_free([&](tree::TreeOps& t) {
        for (std::size_t i = 0; i < handlers.size(); ++i)
            depths[i] = tree_depth(t, handlers[i]->node);
    });
    return zub_reactive::untrack([&]() -> HandlerRef {
        struct Keyed {
            std::uint64_t layer;
            std::uint32_t depth;
            HandlerRef handler;
        };
        std::vector<Keyed> keyed;
        keyed.reserve(handlers.size());
        for (std::size_t i = 0; i < handlers.size(); ++i)
            keyed.push_back({ handlers[i]->layer(), depths[i], handlers[i] });
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
            if (a.layer != b.layer)
                return a.layer > b.layer;
            return a.depth > b.depth;
        });
        for (const Keyed& k : keyed) {
            if (takes_back(*k.handler))
                return k.handler;
        }
        return nullptr;
    });
}

bool any_back_handler_wants()
{
    std::vector<HandlerRef> handlers = back_handlers_newest_first();
    return zub_reactive::untrack([&] {
        return std::any_of(handlers.begin(), handlers.end(), [](const HandlerRef& h) { return takes_back(*h); });
    });
}

} // namespace

NavToken register_back_handler(BackHandler handler)
{
    NavState& s = state();
    NavToken token = s.next_token++;
    s.back_handlers.emplace_back(token, complete(std::move(handler)));
    sync_system_back();
    return token;
}

std::uint32_t tree_depth(tree::TreeOps& tree, tree::RNode node)
{
    std::uint32_t depth = 0;
    for (auto parent = tree.parent_of(node); parent; parent = tree.parent_of(*parent))
        ++depth;
    return depth;
}

bool run_back_handler()
{
    if (state().back_handlers.empty())
        return false;
    HandlerRef winner = winning_back_handler();
    if (!winner)
        return false;
    winner->run();
    return true;
}

bool nav_back()
{
    if (dispatch([](const NavController& c) { return c.back(); })) {
        maybe_notify_route_change();
        return true;
    }
    bool ran = run_back_handler();
    maybe_notify_route_change();
    return ran;
}

void system_back()
{
    if (!run_back_handler()) {
        ZUB_DEBUG(TARGET, "zub: system back with no enabled handler; releasing it");
        // Armed, so that the next sync tells the toolkit again.
        state().back_armed = true;
    }
    sync_system_back();
}

void sync_system_back()
{
    bool wants = any_back_handler_wants();
    if (wants == state().back_armed)
        return;
    if (!tree::has_tree())
        return;
    bool told = tree::with_tree_if_free([wants](tree::TreeOps& t) { t.set_system_back(wants); });
    if (!told) {
        tree::run_posted_or_defer([] { sync_system_back(); });
        return;
    }
    state().back_armed = wants;
}

} // namespace zub_core::nav
