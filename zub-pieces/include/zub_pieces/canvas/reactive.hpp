#pragma once

// A value that is either fixed or computed by a shared closure: what pieces
// take for every property that is not a text. A signal converts into a
// closure that reads it; a closure is read in the caller's tracking context.
// Pieces read the value once, untracked, for the node's first properties and
// keep the node current with a seeded binding only when the value can change.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <zub_base/shared_function.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::canvas {

template <class T>
class Reactive;

namespace detail {
template <class U>
struct IsReactive : std::false_type {};
template <class T>
struct IsReactive<Reactive<T>> : std::true_type {};
template <class U>
struct IsSignal : std::false_type {};
template <class T>
struct IsSignal<zub_reactive::Signal<T>> : std::true_type {};
} // namespace detail

template <class T>
class Reactive {
public:
    using Callback = zub_base::SharedFunction<T()>;

    Reactive()
        requires std::default_initializable<T>
        : m_value(T {})
    {
    }

    // The conversions: another Reactive of the same type, a signal (read
    // tracked; a disposed signal stops the process on its next read), a
    // closure returning T, or a plain value.
    template <class U>
        requires(!std::same_as<std::remove_cvref_t<U>, Reactive>)
    Reactive(U&& source) : m_value(convert(std::forward<U>(source)))
    {
    }

    static Reactive fixed(T value) { return Reactive(Tag {}, std::move(value)); }
    static Reactive computed(Callback callback) { return Reactive(Tag {}, std::move(callback)); }

    bool is_dynamic() const { return std::holds_alternative<Callback>(m_value); }

    // The closure of a computed value, shared by every copy; empty for a fixed one.
    const Callback& callback() const
    {
        static const Callback none;
        const Callback* callback = std::get_if<Callback>(&m_value);
        return callback ? *callback : none;
    }

    // Tracked: a running reaction comes to depend on what the closure reads.
    T get() const
    {
        if (const T* value = std::get_if<T>(&m_value))
            return *value;
        return std::get<Callback>(m_value)();
    }

    T get_untracked() const
    {
        if (const T* value = std::get_if<T>(&m_value))
            return *value;
        return zub_reactive::untrack([&] { return std::get<Callback>(m_value)(); });
    }

private:
    struct Tag {};
    template <class V>
    Reactive(Tag, V&& v) : m_value(std::forward<V>(v))
    {
    }

    template <class U>
    static std::variant<T, Callback> convert(U&& source)
    {
        using D = std::remove_cvref_t<U>;
        if constexpr (detail::IsReactive<D>::value) {
            if (source.is_dynamic())
                return Callback([f = source.callback()] { return T(f()); });
            return T(source.get_untracked());
        } else if constexpr (detail::IsSignal<D>::value) {
            return Callback([signal = source] { return T(signal.get()); });
        } else if constexpr (std::is_invocable_v<D&>) {
            // Before the fixed case: a lambda without captures also converts to a flag.
            static_assert(std::is_convertible_v<std::invoke_result_t<D&>, T>, "the closure must return the value type");
            return Callback([f = D(std::forward<U>(source))]() mutable { return T(f()); });
        } else {
            return T(std::forward<U>(source));
        }
    }

    std::variant<T, Callback> m_value;
};

// The conversion with the value type spelled out: a plain value, a signal,
// a closure or a Reactive.
template <class T, class A>
Reactive<T> into_reactive(A&& input)
{
    return Reactive<T>(std::forward<A>(input));
}

// Binds a value to a node property: nothing for a fixed value; for a dynamic
// one a seeded binding that calls `apply` only when the value differs from
// the last one applied (the seed first).
template <class T, class Apply>
void bind_reactive(const Reactive<T>& value, T seed, Apply&& apply)
{
    if (!value.is_dynamic())
        return;
    zub_reactive::bind_seeded(std::move(seed), [f = value.callback()] { return f(); }, std::forward<Apply>(apply));
}

} // namespace zub_pieces::canvas
