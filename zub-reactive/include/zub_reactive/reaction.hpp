#pragma once

// Reactions run once at creation and again, in a flush, whenever something
// they read during their last run has changed. Bindings to built nodes
// (class 0) run before effects and watchers (class 1) in each pass.

#include <cstdint>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include <zub_base/unique_function.hpp>
#include <zub_reactive/detail/entry.hpp>
#include <zub_reactive/keys.hpp>

namespace zub_reactive {

inline constexpr std::uint8_t BINDING_CLASS = 0;
inline constexpr std::uint8_t EFFECT_CLASS = 1;

namespace detail {
struct RunLeave {
    ScopeKey saved;
    ~RunLeave() { leave_run(saved); }
};
struct UntrackLeave {
    ~UntrackLeave() { pop_observer(); }
};
} // namespace detail

// Runs `f` with the node's owner scope current and the node as the observer
// of the reads made; nothing (and `f` is not called) when the node or its owner is gone.
template <class F>
auto compute_in_owner(NodeKey key, F&& f)
{
    using R = std::invoke_result_t<F>;
    ScopeKey saved;
    if constexpr (std::is_void_v<R>) {
        if (!detail::enter_run(key, saved))
            return false;
        detail::RunLeave leave { saved };
        std::forward<F>(f)();
        return true;
    } else {
        if (!detail::enter_run(key, saved))
            return std::optional<R>();
        detail::RunLeave leave { saved };
        return std::optional<R>(std::forward<F>(f)());
    }
}

// Runs `f` with dependency tracking suspended.
template <class F>
decltype(auto) untrack(F&& f)
{
    detail::push_untracked();
    detail::UntrackLeave leave;
    return std::forward<F>(f)();
}

// Registers `f` to run once before the running reaction's next run (or at
// its disposal). False, and `f` is destroyed uncalled, outside a run.
template <class F>
bool on_run_retrack(F&& f)
{
    zub_base::UniqueFunction<void()> fn(std::forward<F>(f));
    return detail::register_run_cleanup(fn);
}

// Creates a reaction owned by the current scope and runs it once at once.
template <class F>
NodeKey create_reaction(F&& reaction, std::uint8_t cls, std::source_location site = std::source_location::current())
{
    return detail::create_reaction_node(detail::SharedFn<void()>(std::forward<F>(reaction)), cls, site);
}

// An effect: a reaction of class 1 that calls `f` on every run. The handle
// owns nothing; the effect lives until its owner scope is disposed.
class Effect {
public:
    template <class F>
    static Effect create(F&& f, std::source_location site = std::source_location::current())
    {
        return Effect(create_reaction(std::forward<F>(f), EFFECT_CLASS, site));
    }
    NodeKey key() const noexcept { return m_key; }

private:
    explicit Effect(NodeKey key) noexcept : m_key(key) {}
    NodeKey m_key;
};

namespace detail {
template <class T, class Read, class Apply>
NodeKey bind_with(std::optional<T> last, Read&& read, Apply&& apply, const std::source_location& site)
{
    return create_reaction(
        [last = std::move(last), read = std::forward<Read>(read), apply = std::forward<Apply>(apply)]() mutable {
            T value = read();
            if (last && *last == value)
                return;
            untrack([&] { apply(T(value)); });
            last = std::move(value);
        },
        BINDING_CLASS, site);
}
} // namespace detail

// A binding to a built node: applies what `read` computes, skipping values
// equal to the last one applied. Class 0. The first run always applies.
template <class Read, class Apply>
NodeKey bind(Read&& read, Apply&& apply, std::source_location site = std::source_location::current())
{
    using T = std::decay_t<std::invoke_result_t<Read&>>;
    return detail::bind_with<T>(std::nullopt, std::forward<Read>(read), std::forward<Apply>(apply), site);
}

// As bind, with `seed` taken as already applied.
template <class T, class Read, class Apply>
NodeKey bind_seeded(T seed, Read&& read, Apply&& apply, std::source_location site = std::source_location::current())
{
    return detail::bind_with<T>(std::optional<T>(std::move(seed)), std::forward<Read>(read),
                                std::forward<Apply>(apply), site);
}

// Calls `callback(new_value, previous_value)` after every run but the
// first, whenever what `read` depended on changed (no equality test). Class 1.
template <class Read, class Callback>
NodeKey watch(Read&& read, Callback&& callback, std::source_location site = std::source_location::current())
{
    using T = std::decay_t<std::invoke_result_t<Read&>>;
    return create_reaction(
        [last = std::optional<T>(), read = std::forward<Read>(read),
         callback = std::forward<Callback>(callback)]() mutable {
            T value = read();
            std::optional<T> previous = std::exchange(last, std::optional<T>(T(value)));
            if (!previous)
                return;
            untrack([&] { callback(value, *previous); });
        },
        EFFECT_CLASS, site);
}

} // namespace zub_reactive
