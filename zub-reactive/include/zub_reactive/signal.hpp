#pragma once

// A Signal is the typed, writable source of the reactive graph. The handle
// is two words (node key and creation site), owns nothing and is copied
// freely; the owner scope's disposal ends the signal. Handles belong to the
// thread whose runtime created them.

#include <concepts>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include <zub_reactive/detail/entry.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>

namespace zub_reactive {

namespace detail {
// Lends the value of a fetched cell to `f`; false when it holds another type.
template <class T, class F, class Out>
bool lend_value(ValueCell* cell, F& f, Out& out)
{
    SharedHold hold(cell);
    T* value = cell_value<T>(*cell);
    if (!value)
        return false;
    if constexpr (std::is_void_v<std::invoke_result_t<F&, const T&>>)
        f(static_cast<const T&>(*value));
    else
        out.emplace(f(static_cast<const T&>(*value)));
    return true;
}

struct Nothing {};

template <class T, class F>
auto try_read(CellRef cell, F& f)
{
    using R = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
    if constexpr (std::is_void_v<R>) {
        std::optional<Nothing> out;
        return cell && lend_value<T>(cell.get(), f, out);
    } else {
        std::optional<R> out;
        if (cell)
            lend_value<T>(cell.get(), f, out);
        return out;
    }
}

// The reads shared by signals and memos; Derived supplies the tracked fetch
// of its value cell and its creation site.
template <class Derived, class T>
class Reads {
public:
    // Tracked: the running reaction comes to depend on the node. The value is
    // lent in place to `f`; a read of a disposed node panics, except
    // try_with, which answers nothing.
    template <class F>
    auto with(F&& f) const
    {
        auto result = try_read<T>(self().fetch_cell(), f);
        if (!result)
            panic_disposed_read(self().created_at());
        if constexpr (!std::is_same_v<decltype(result), bool>)
            return std::move(*result);
    }
    template <class F>
    auto try_with(F&& f) const
    {
        return try_read<T>(self().fetch_cell(), f);
    }
    T get() const
    {
        if constexpr (std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>) {
            // Copied inside the runtime's step: no share of the cell is taken.
            T value;
            if (!self().copy_value(&value))
                panic_disposed_read(self().created_at());
            return value;
        } else {
            return with([](const T& value) { return T(value); });
        }
    }

    // Reads that record no dependency, also for what `f` reads.
    T get_untracked() const
    {
        return untrack([&] { return get(); });
    }
    template <class F>
    decltype(auto) with_untracked(F&& f) const
    {
        return untrack([&]() -> decltype(auto) { return with(std::forward<F>(f)); });
    }

private:
    const Derived& self() const noexcept { return static_cast<const Derived&>(*this); }
};

template <class T, class Op>
bool apply_typed(void* self, ValueCell& cell)
{
    T* value = cell_value<T>(cell);
    return value && (*static_cast<Op*>(self))(*value);
}

template <class T, class Op>
void write_with(NodeKey key, Op op)
{
    WriteOp erased { &apply_typed<T, Op>, &op };
    write_check(key, erased);
}
} // namespace detail

template <class T>
class Signal : public detail::Reads<Signal<T>, T> {
public:
    using value_type = T;
    using detail::Reads<Signal<T>, T>::get;
    using detail::Reads<Signal<T>, T>::get_untracked;

    // Owned by the current scope (the root scope outside every entered scope).
    static Signal create(T value, std::source_location site = std::source_location::current())
    {
        return new_in(Scope::current(), std::move(value), site);
    }
    // Owned by `scope`; a scope that is no longer alive yields a live, unowned signal.
    static Signal new_in(Scope scope, T value, std::source_location site = std::source_location::current())
    {
        detail::CellRef cell(new detail::TypedCell<T>(std::move(value)));
        return Signal(detail::create_signal_node(scope.key(), std::move(cell), site), site);
    }
    // Owned by the root scope: lives as long as the thread's runtime.
    static Signal global(T value, std::source_location site = std::source_location::current())
    {
        return new_in(Scope::root(), std::move(value), site);
    }

    // Records the dependency without reading the value.
    void track() const { detail::track(m_key); }

    // Writes: every one but set_if_changed with an equal value counts as a
    // change. A write to a disposed signal does nothing.
    void set(T value) const
    {
        detail::write_with<T>(m_key, [&value](T& stored) {
            stored = std::move(value);
            return true;
        });
    }
    void set_if_changed(T value) const
        requires std::equality_comparable<T>
    {
        detail::write_with<T>(m_key, [&value](T& stored) {
            if (stored == value)
                return false;
            stored = std::move(value);
            return true;
        });
    }
    // `f` gets the stored value to change in place; it runs inside a runtime
    // step, so it must not use reactive state.
    template <class F>
    void update(F&& f) const
    {
        detail::write_with<T>(m_key, [&f](T& stored) {
            f(stored);
            return true;
        });
    }

    // The binding operations: widgets are generic over these.
    T read() const { return get(); }
    T peek() const { return get_untracked(); }
    void write(T value) const { set(std::move(value)); }
    void write_preview(T value) const { set(std::move(value)); }
    void write_commit(T value) const { set(std::move(value)); }
    // An unfinished edit's value is discarded: the signal keeps its last preview.
    void write_teardown(T) const {}
    void end_preview() const {}

    bool is_live() const { return detail::node_is_live(m_key); }
    NodeKey key() const noexcept { return m_key; }
    const std::source_location& created_at() const noexcept { return m_site; }

private:
    friend class detail::Reads<Signal<T>, T>;
    Signal(NodeKey key, std::source_location site) noexcept : m_key(key), m_site(site) {}
    detail::CellRef fetch_cell() const { return detail::read_cell(m_key); }
    bool copy_value(T* out) const { return detail::copy_cell(m_key, detail::type_id<T>(), &detail::copy_typed<T>, out); }

    NodeKey m_key;
    std::source_location m_site;
};

} // namespace zub_reactive
