#include <zub_core/nav/controller.hpp>

#include <algorithm>
#include <numeric>

#include "nav/state.hpp"
#include "tree/thread_state.hpp"
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include "tree/seams.hpp"

namespace zub_core::nav {

NavState& state() { return zub_core::detail::ThreadState<NavState>::get(TARGET); }

namespace {

// Empty callbacks answer neutrally, so a level built with only what it needs
// never calls an empty function.
ControllerRef complete(NavController c)
{
    if (!c.open)
        c.open = [](std::string_view) { return false; };
    if (!c.back)
        c.back = [] { return false; };
    if (!c.top)
        c.top = [] { return std::string {}; };
    if (!c.accept)
        c.accept = [](std::string_view) { return false; };
    if (!c.segments)
        c.segments = [] { return std::vector<std::string> {}; };
    if (!c.layer)
        c.layer = [] { return std::uint64_t { 0 }; };
    if (!c.active)
        c.active = [] { return true; };
    return std::make_shared<const NavController>(std::move(c));
}

NavToken take_token()
{
    NavState& s = state();
    return s.next_token++;
}

template <class List>
bool erase_token(List& list, NavToken token)
{
    auto before = list.size();
    std::erase_if(list, [token](const auto& entry) { return entry.first == token; });
    return list.size() != before;
}

} // namespace

void drop_first_pending()
{
    auto& pending = state().pending;
    if (!pending.empty())
        pending.erase(pending.begin());
}

NavToken register_nav(NavController controller)
{
    NavToken token = take_token();
    ControllerRef handle = complete(std::move(controller));
    state().nav_stack.emplace_back(token, handle);
    if (!state().pending.empty()) {
        // Reset to the root, then take pending segments until one is refused.
        handle->open("");
        while (true) {
            if (state().pending.empty())
                break;
            std::string segment = state().pending.front();
            if (!handle->accept(segment))
                break;
            drop_first_pending();
        }
    }
    return token;
}

NavToken register_nav_fallback(NavController controller)
{
    NavToken token = take_token();
    state().fallback_nav.emplace_back(token, complete(std::move(controller)));
    return token;
}

void unregister_nav(NavToken token)
{
    NavState& s = state();
    erase_token(s.nav_stack, token);
    erase_token(s.fallback_nav, token);
    bool handler_gone = erase_token(s.back_handlers, token);
    if (handler_gone)
        sync_system_back();
}

void clear_controllers()
{
    NavState* s = zub_core::detail::ThreadState<NavState>::get_or_null();
    if (!s)
        return;
    // Moved out first, so that what the records release never finds the lists mid-change.
    auto stack = std::move(s->nav_stack);
    auto fallbacks = std::move(s->fallback_nav);
    auto handlers = std::move(s->back_handlers);
    s->nav_stack.clear();
    s->fallback_nav.clear();
    s->back_handlers.clear();
    s->next_token = 1;
    s->back_armed = false;
    s->pending.clear();
    s->params = std::make_shared<const RoutePairs>();
}

std::vector<ControllerRef> controllers()
{
    std::vector<ControllerRef> out;
    for (const auto& entry : state().nav_stack)
        out.push_back(entry.second);
    return out;
}

std::vector<ControllerRef> active_fallbacks()
{
    std::vector<ControllerRef> all;
    for (const auto& entry : state().fallback_nav)
        all.push_back(entry.second);
    std::vector<ControllerRef> out;
    for (const ControllerRef& c : all) {
        if (c->active())
            out.push_back(c);
    }
    return out;
}

bool dispatch(const std::function<bool(const NavController&)>& action)
{
    std::vector<ControllerRef> list = controllers();
    std::reverse(list.begin(), list.end());
    // Layers are asked once each, before sorting.
    std::vector<std::pair<std::uint64_t, ControllerRef>> keyed;
    keyed.reserve(list.size());
    for (ControllerRef& c : list)
        keyed.emplace_back(c->layer(), std::move(c));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->depth > b.second->depth;
    });
    for (const auto& [layer, c] : keyed) {
        if (c->active() && action(*c))
            return true;
    }
    for (const ControllerRef& c : active_fallbacks()) {
        if (action(*c))
            return true;
    }
    return false;
}

std::vector<ControllerRef> nested_after(const std::vector<ControllerRef>& list, std::size_t index)
{
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return list[a]->depth < list[b]->depth; });
    std::vector<ControllerRef> out;
    auto at = std::find(order.begin(), order.end(), index);
    if (at == order.end())
        return out;
    for (auto it = at + 1; it != order.end(); ++it)
        out.push_back(list[*it]);
    return out;
}

std::optional<std::string> current_route()
{
    std::vector<ControllerRef> list = controllers();
    if (list.empty())
        return std::nullopt;
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->depth < b->depth; });
    std::vector<std::string> segments;
    for (const ControllerRef& c : list) {
        if (!c->active())
            continue;
        for (std::string& segment : c->segments())
            segments.push_back(std::move(segment));
    }
    return encode_route(segments, {});
}

} // namespace zub_core::nav

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(navigation, Navigation, {
    .clear_controllers = nav::clear_controllers,
    .system_back = nav::system_back,
    .sync_system_back = nav::sync_system_back,
    .maybe_notify_route_change = nav::maybe_notify_route_change,
    .apply_route_request = nav::apply_route_request,
});
