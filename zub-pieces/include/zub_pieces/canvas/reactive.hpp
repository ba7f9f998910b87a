#pragma once

// A value a piece reads once when it is built and, when it is computed,
// follows afterwards: either fixed, or a shared callback that may read
// signals. Pieces read it untracked for the node's properties and hand a
// callback on as the source of a binding.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::canvas {

template <class T>
class Reactive {
public:
    using Callback = zub_base::SharedFunction<T()>;

    Reactive(T value) : m_value(std::move(value)) {}
    static Reactive computed(Callback callback) { return Reactive(std::move(callback)); }

    bool is_dynamic() const { return static_cast<bool>(m_callback); }
    // The callback of a computed value; empty for a fixed one.
    const Callback& callback() const { return m_callback; }

    // Tracked when computed.
    T get() const { return m_callback ? m_callback() : *m_value; }
    T get_untracked() const
    {
        if (!m_callback)
            return *m_value;
        return zub_reactive::untrack([&] { return m_callback(); });
    }

private:
    explicit Reactive(Callback callback) : m_callback(std::move(callback)) {}

    std::optional<T> m_value;
    Callback m_callback;
};

template <class T>
struct IsSignal : std::false_type {};
template <class T>
struct IsSignal<zub_reactive::Signal<T>> : std::true_type {};

// A fixed value (anything that converts to T), a signal of T (read with
// tracking), a callback returning T, or a Reactive already.
template <class T, class A>
Reactive<T> into_reactive(A&& input)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::same_as<D, Reactive<T>>) {
        return std::forward<A>(input);
    } else if constexpr (IsSignal<D>::value) {
        return Reactive<T>::computed([signal = D(input)] { return T(signal.get()); });
    } else if constexpr (std::is_invocable_v<D&> && !std::is_convertible_v<D, T>) {
        return Reactive<T>::computed([f = D(std::forward<A>(input))]() mutable { return T(f()); });
    } else {
        return Reactive<T>(T(std::forward<A>(input)));
    }
}

} // namespace zub_pieces::canvas
