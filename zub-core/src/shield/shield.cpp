#include <zub_core/shield/shield.hpp>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include "tree/thread_state.hpp"

namespace zub_core::shield {

namespace {

struct ShieldState {
    std::vector<std::pair<std::uint64_t, Edges>> deferrals;
    std::vector<std::uint64_t> dismiss_disabled;
    std::vector<std::pair<std::uint64_t, bool>> status_bar;
    std::optional<zub_reactive::Signal<std::uint64_t>> changed;
    std::uint64_t next = 1;
};

ShieldState& state() { return zub_core::detail::ThreadState<ShieldState>::get("zub_core::shield"); }

std::uint64_t next_token() { return state().next++; }

zub_reactive::Signal<std::uint64_t> changed_signal()
{
    if (!state().changed)
        state().changed = zub_reactive::Signal<std::uint64_t>::new_in(zub_reactive::Scope::root(), 0);
    return *state().changed;
}

void notify_changed()
{
    changed_signal().update([](std::uint64_t& n) { ++n; });
}

// Drops every entry with the token, keeping the others in order.
template <class T, class Key>
void remove_token(std::vector<T>& list, std::uint64_t token, Key key)
{
    std::erase_if(list, [&](const T& entry) { return key(entry) == token; });
}

void apply_deferral()
{
    Edges edges = deferred_edges();
    if (tree::has_tree())
        tree::with_tree([&](tree::TreeOps& t) { t.defer_system_gestures(edges); });
}

void apply_status_bar()
{
    bool hidden = status_bar_hidden();
    if (tree::has_tree())
        tree::with_tree([&](tree::TreeOps& t) { t.set_status_bar_hidden(hidden); });
}

} // namespace

std::uint64_t push_dismiss_disabled()
{
    std::uint64_t token = next_token();
    state().dismiss_disabled.push_back(token);
    notify_changed();
    return token;
}

void pop_dismiss_disabled(std::uint64_t token)
{
    remove_token(state().dismiss_disabled, token, [](std::uint64_t t) { return t; });
    notify_changed();
}

bool dismiss_disabled()
{
    changed_signal().track();
    return !state().dismiss_disabled.empty();
}

std::uint64_t push_status_bar_request(bool hidden)
{
    std::uint64_t token = next_token();
    state().status_bar.emplace_back(token, hidden);
    apply_status_bar();
    return token;
}

void set_status_bar_request(std::uint64_t token, bool hidden)
{
    auto& list = state().status_bar;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == token; });
    if (it == list.end() || it->second == hidden)
        return;
    it->second = hidden;
    apply_status_bar();
}

void pop_status_bar_request(std::uint64_t token)
{
    remove_token(state().status_bar, token, [](const auto& e) { return e.first; });
    apply_status_bar();
}

bool status_bar_hidden()
{
    const auto& list = state().status_bar;
    return std::any_of(list.begin(), list.end(), [](const auto& e) { return e.second; });
}

std::uint64_t push_gesture_deferral(Edges edges)
{
    std::uint64_t token = next_token();
    state().deferrals.emplace_back(token, edges);
    apply_deferral();
    notify_changed();
    return token;
}

void pop_gesture_deferral(std::uint64_t token)
{
    remove_token(state().deferrals, token, [](const auto& e) { return e.first; });
    apply_deferral();
    notify_changed();
}

Edges deferred_edges()
{
    Edges edges = 0;
    for (const auto& [token, e] : state().deferrals)
        edges |= e;
    return edges;
}

} // namespace zub_core::shield
