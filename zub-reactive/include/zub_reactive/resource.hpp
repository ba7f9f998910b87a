#pragma once

// A Resource is a value loaded asynchronously. Its reaction computes a
// source value; when that value (or the refetch counter) changes, it cancels
// the fetch in flight, starts a new one as a local task and sets the load
// state to Loading until the newest fetch completes. Results of superseded
// fetches are discarded by generation.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/core.h>

#include <zub_async/task.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/result.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_reactive {

// The error a failed fetch leaves, shared between threads.
struct FetchError {
    std::string text;
    friend bool operator==(const FetchError&, const FetchError&) = default;
};

template <class T>
class Load {
public:
    enum class State : std::uint8_t { Loading = 0, Ready = 1, Failed = 2 };

    static Load loading() { return Load(); }
    static Load ready(T value) { return Load(std::in_place_index<1>, std::move(value)); }
    static Load failed(std::shared_ptr<const FetchError> error) { return Load(std::in_place_index<2>, std::move(error)); }

    State state() const noexcept { return static_cast<State>(m_data.index()); }
    bool is_loading() const noexcept { return m_data.index() == 0; }
    bool is_ready() const noexcept { return m_data.index() == 1; }
    bool is_failed() const noexcept { return m_data.index() == 2; }
    const T* value() const noexcept { return std::get_if<1>(&m_data); }
    const FetchError* error() const noexcept
    {
        if (m_data.index() != 2)
            return nullptr;
        return std::get<2>(m_data).get();
    }

    friend bool operator==(const Load& a, const Load& b)
        requires std::equality_comparable<T>
    {
        if (a.m_data.index() != b.m_data.index())
            return false;
        if (a.is_ready())
            return *a.value() == *b.value();
        if (a.is_failed())
            return *a.error() == *b.error();
        return true;
    }

private:
    Load() = default;
    template <std::size_t I, class... A>
    explicit Load(std::in_place_index_t<I> i, A&&... args) : m_data(i, std::forward<A>(args)...)
    {
    }
    std::variant<std::monostate, T, std::shared_ptr<const FetchError>> m_data;
};

// A resource's bookkeeping of its fetches: the generation that stale results
// are told apart by, and the cancel callable of the fetch in flight.
class FetchState {
public:
    // Makes every older generation stale and cancels the fetch in flight.
    std::uint64_t supersede()
    {
        ++m_generation;
        Job cancel = take_in_flight();
        if (cancel)
            cancel();
        return m_generation;
    }
    std::uint64_t generation() const noexcept { return m_generation; }

    // The cell is never held across a call, so taking from it cannot meet a holder.
    Job take_in_flight() { return std::exchange(m_in_flight, nullptr); }
    void store_in_flight(Job cancel)
    {
        Job replaced = take_in_flight(); // none is expected here; destroyed uncalled
        m_in_flight = std::move(cancel);
    }

private:
    std::uint64_t m_generation = 0;
    Job m_in_flight;
};

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class V, class E>
struct IsResult<zub_base::Result<V, E>> : std::true_type {};

template <class E>
std::string fetch_error_text(const E& error)
{
    if constexpr (fmt::is_formattable<E>::value)
        return fmt::format("{}", error);
    else
        return "the fetch failed";
}
} // namespace detail

template <class T>
class Resource {
public:
    Signal<Load<T>> load;
    Signal<std::uint64_t> refetch;

    // `source` is tracked; `fetch(source value)` answers an awaitable of T or of Result<T, E>.
    template <class Source, class Fetch>
    static Resource create(Source source, Fetch fetch, std::source_location site = std::source_location::current())
    {
        using S = std::decay_t<std::invoke_result_t<Source&>>;
        Resource resource { Signal<Load<T>>::new_in(Scope::current(), Load<T>::loading(), site),
                            Signal<std::uint64_t>::new_in(Scope::current(), 0, site) };
        auto state = std::make_shared<FetchState>();
        create_reaction(
            [refetch = resource.refetch, source = std::move(source), state, load = resource.load,
             fetch = std::move(fetch), last = std::optional<std::pair<S, std::uint64_t>>()]() mutable {
                std::uint64_t r = refetch.get();
                S s = source();
                untrack([&] {
                    if (last && last->first == s && last->second == r)
                        return;
                    last.emplace(s, r);
                    std::uint64_t generation = state->supersede();
                    load.set(Load<T>::loading());
                    Job cancel = spawn_local(run_fetch(fetch(std::move(s)), state, generation, load));
                    state->store_in_flight(std::move(cancel));
                });
            },
            EFFECT_CLASS, site);
        Scope::current().on_cleanup([state] { state->supersede(); });
        return resource;
    }

private:
    template <class F>
    static zub_async::Task<void> run_fetch(F fetching, std::shared_ptr<FetchState> state, std::uint64_t generation,
                                           Signal<Load<T>> load)
    {
        auto outcome = co_await fetching;
        if (state->generation() != generation)
            co_return; // superseded: the result is discarded
        Job finished = state->take_in_flight();
        (void)finished;
        using Out = decltype(outcome);
        if constexpr (detail::IsResult<Out>::value) {
            if (outcome.is_ok())
                load.set(Load<T>::ready(std::move(outcome).value()));
            else
                load.set(Load<T>::failed(
                    std::make_shared<const FetchError>(FetchError { detail::fetch_error_text(outcome.error()) })));
        } else {
            load.set(Load<T>::ready(std::move(outcome)));
        }
    }
};

} // namespace zub_reactive
