#include <zub_core/nav/navigate.hpp>

#include <algorithm>

#include "nav/state.hpp"

namespace zub_core::nav {

namespace {

// Offers the pending segments to each controller in turn; a refusal moves on to the next one.
void offer_pending(const std::vector<ControllerRef>& list)
{
    for (const ControllerRef& c : list) {
        while (!state().pending.empty()) {
            std::string segment = state().pending.front();
            if (!c->accept(segment))
                break;
            drop_first_pending();
        }
    }
}

std::optional<std::size_t> index_of_top(const std::vector<ControllerRef>& list, const std::string& head)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->top() == head)
            return i;
    }
    return std::nullopt;
}

void reset_innermost_first(const std::vector<ControllerRef>& list)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)->open("");
}

bool navigate_absolute(const std::vector<std::string>& segments)
{
    const std::string& head = segments.front();
    std::vector<std::string> rest(segments.begin() + 1, segments.end());

    // By position: a level already showing the head keeps it; only the levels inside it change.
    std::vector<ControllerRef> first = controllers();
    if (auto at = index_of_top(first, head)) {
        state().pending = rest;
        reset_innermost_first(nested_after(first, *at));
        // The resets may have removed levels and built others.
        std::vector<ControllerRef> second = controllers();
        if (auto again = index_of_top(second, head))
            offer_pending(nested_after(second, *again));
        return true;
    }

    // Offered: the first level that takes the head shows it.
    state().pending = rest;
    for (const ControllerRef& c : first) {
        if (!c->open(head))
            continue;
        std::vector<ControllerRef> second = controllers();
        auto found = std::find(second.begin(), second.end(), c);
        if (found != second.end()) {
            std::vector<ControllerRef> kept;
            for (ControllerRef& inner : nested_after(second, static_cast<std::size_t>(found - second.begin()))) {
                if (inner->active())
                    kept.push_back(std::move(inner));
            }
            // Levels registered while the head was shown may have taken everything already.
            if (!state().pending.empty())
                reset_innermost_first(kept);
            offer_pending(kept);
        }
        return true;
    }

    for (const ControllerRef& c : active_fallbacks()) {
        if (c->open(head)) {
            offer_pending({ c });
            return true;
        }
    }
    state().pending.clear();
    return false;
}

void report(std::string route, std::optional<std::string_view> label)
{
    NavObserver observer;
    {
        NavState& s = state();
        if (route == s.last_route)
            return;
        s.last_route = route;
        observer = s.nav_observer;
    }
    if (observer)
        observer(route, label);
}

} // namespace

bool navigate(std::string_view route)
{
    ParsedRoute parsed = parse_route(route);
    state().pending.clear();
    state().params = std::make_shared<const RoutePairs>(std::move(parsed.params));
    bool result = false;
    if (parsed.segments.empty()) {
        result = dispatch([](const NavController& c) { return c.open(""); });
    } else if (parsed.segments.size() == 1) {
        const std::string& segment = parsed.segments.front();
        result = dispatch([&segment](const NavController& c) { return c.open(segment); });
    } else {
        result = navigate_absolute(parsed.segments);
    }
    maybe_notify_route_change();
    return result;
}

void set_nav_observer(NavObserver observer)
{
    // Released outside the state, in case its captures reach back here.
    NavObserver old = std::exchange(state().nav_observer, std::move(observer));
    state().last_route = current_route().value_or("");
}

void note_navigation(std::string_view route, std::optional<std::string_view> label)
{
    report(std::string(route), label);
}

void maybe_notify_route_change() { report(current_route().value_or(""), std::nullopt); }

} // namespace zub_core::nav
