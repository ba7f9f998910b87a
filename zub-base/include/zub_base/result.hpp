#pragma once

// Errors are values: a function that can fail answers Result<T, E>.
// `Err{e}` builds the failure; ZUB_TRY unwraps or returns the error.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zub_base {

template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T, class = std::enable_if_t<std::is_convertible_v<U&&, T>>>
    Result(U&& value) : m_data(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class F, class = std::enable_if_t<std::is_convertible_v<F&&, E>>>
    Result(Err<F> err) : m_data(std::in_place_index<1>, std::move(err.error)) {}

    bool is_ok() const noexcept { return m_data.index() == 0; }
    bool is_error() const noexcept { return m_data.index() == 1; }
    explicit operator bool() const noexcept { return is_ok(); }

    T& value() & { assert(is_ok()); return std::get<0>(m_data); }
    const T& value() const& { assert(is_ok()); return std::get<0>(m_data); }
    T&& value() && { assert(is_ok()); return std::get<0>(std::move(m_data)); }

    E& error() & { assert(is_error()); return std::get<1>(m_data); }
    const E& error() const& { assert(is_error()); return std::get<1>(m_data); }
    E&& error() && { assert(is_error()); return std::get<1>(std::move(m_data)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <class U>
    T value_or(U&& fallback) const& { return is_ok() ? value() : static_cast<T>(std::forward<U>(fallback)); }

    // For ZUB_TRY.
    T release_value() { return std::move(value()); }
    E release_error() { return std::move(error()); }

private:
    std::variant<T, E> m_data;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class F, class = std::enable_if_t<std::is_convertible_v<F&&, E>>>
    Result(Err<F> err) : m_error(std::in_place, std::move(err.error)) {}

    bool is_ok() const noexcept { return !m_error.has_value(); }
    bool is_error() const noexcept { return m_error.has_value(); }
    explicit operator bool() const noexcept { return is_ok(); }

    E& error() & { assert(is_error()); return *m_error; }
    const E& error() const& { assert(is_error()); return *m_error; }

    void release_value() {}
    E release_error() { return std::move(*m_error); }

private:
    std::optional<E> m_error;
};

} // namespace zub_base

// Unwraps a Result inside a function that itself answers a Result with a
// compatible error type: on failure the error is returned to the caller.
#define ZUB_TRY(expression)                                                   \
    __extension__({                                                           \
        auto _zub_try_result = (expression);                                  \
        if (_zub_try_result.is_error())                                       \
            return ::zub_base::Err { _zub_try_result.release_error() };       \
        _zub_try_result.release_value();                                      \
    })
