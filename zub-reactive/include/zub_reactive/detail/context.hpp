#pragma once

#include <utility>

namespace zub_reactive::detail {

struct ContextValue {
    virtual ~ContextValue() = default;
};

template <class T>
struct ContextOf final : ContextValue {
    T value;
    explicit ContextOf(T v) : value(std::move(v)) {}
};

} // namespace zub_reactive::detail
