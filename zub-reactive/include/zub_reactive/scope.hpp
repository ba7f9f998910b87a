#pragma once

// Scopes own reactive nodes and form a tree under the thread's root scope.
// Disposing a scope disposes its children first, then removes its nodes,
// then runs the node cleanups and the scope's own cleanups. Scopes also
// carry context values, one per type, found from the scope and below.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <zub_base/unique_function.hpp>
#include <zub_reactive/detail/entry.hpp>
#include <zub_reactive/keys.hpp>

namespace zub_reactive {

namespace detail {
struct ContextValue;
template <class T>
struct ContextOf;
void provide_context(ScopeKey scope, TypeId type, std::unique_ptr<ContextValue> value);
// Calls `copy_out(value, out)` inside the step for the nearest value of the type.
bool find_context(ScopeKey scope, TypeId type, void (*copy_out)(const ContextValue& value, void* out), void* out);
void add_scope_cleanup(ScopeKey scope, zub_base::UniqueFunction<void()> cleanup);
} // namespace detail

// A plain handle: copies name the same scope; dropping it disposes nothing.
class Scope {
public:
    constexpr Scope() noexcept = default;
    constexpr explicit Scope(ScopeKey key) noexcept : m_key(key) {}

    static Scope root();
    static Scope current();
    // A new scope below the current one.
    static Scope child();
    // A new scope that no parent disposes; its creator must dispose it.
    static Scope detached();

    Scope create_child() const;
    bool is_alive() const;
    void dispose() const;

    // Runs `f` with this scope current, restoring the previous one afterwards (also on unwinding).
    template <class F>
    decltype(auto) enter(F&& f) const
    {
        struct Restore {
            ScopeKey saved;
            ~Restore() { detail::restore_current_scope(saved); }
        } restore { detail::swap_current_scope(m_key) };
        return std::forward<F>(f)();
    }

    template <class F>
    void on_cleanup(F&& f) const
    {
        detail::add_scope_cleanup(m_key, zub_base::UniqueFunction<void()>(std::forward<F>(f)));
    }

    template <class T>
    void provide(T value) const;

    // A copy of the nearest context value of type T from this scope up to the root.
    template <class T>
    std::optional<T> use_context() const;

    ScopeKey key() const noexcept { return m_key; }
    friend bool operator==(const Scope&, const Scope&) = default;

private:
    ScopeKey m_key = ScopeKey::null();
};

} // namespace zub_reactive

// The context box is defined here so that the templates above can use it.
#include <zub_reactive/detail/context.hpp>

namespace zub_reactive {

template <class T>
void Scope::provide(T value) const
{
    detail::provide_context(m_key, detail::type_id<T>(), std::make_unique<detail::ContextOf<T>>(std::move(value)));
}

template <class T>
std::optional<T> Scope::use_context() const
{
    std::optional<T> result;
    detail::find_context(
        m_key, detail::type_id<T>(),
        [](const detail::ContextValue& value, void* out) {
            static_cast<std::optional<T>*>(out)->emplace(static_cast<const detail::ContextOf<T>&>(value).value);
        },
        &result);
    return result;
}

} // namespace zub_reactive
