#pragma once

// The guard around every entry from native code into the framework: a panic
// is logged, the recovery function runs, and the caller gets the empty value.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zub_process::ffi_guard {

using Recovery = void (*)();

// The first installed recovery function stays; answers whether this call installed it.
bool set_recovery(Recovery recovery);

// Logs "panic contained at an FFI boundary: <text>" and runs the recovery function.
void report_contained(const std::exception_ptr& payload);

// Runs `closure`; after a panic answers the result type's empty value
// (nothing for void, a value-initialised result otherwise, which is none for optionals).
template <class F>
auto contain(F&& closure) -> std::invoke_result_t<F&&>
{
    using R = std::invoke_result_t<F&&>;
    try {
        return std::forward<F>(closure)();
    } catch (...) {
        report_contained(std::current_exception());
        if constexpr (!std::is_void_v<R>)
            return R {};
    }
}

// The same, answering `fallback` after a panic.
template <class T, class F>
T contain(T fallback, F&& closure)
{
    try {
        return std::forward<F>(closure)();
    } catch (...) {
        report_contained(std::current_exception());
        return fallback;
    }
}

} // namespace zub_process::ffi_guard
