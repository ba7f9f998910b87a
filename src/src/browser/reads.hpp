#pragma once

// Reads for code that can outlive what it reads: a task that holds a tab
// across an await finds the tab's signals gone once the tab was closed.

#include <optional>

#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

namespace zubapp::browser {

// The value, untracked; none once the signal's scope is disposed.
template <class T>
std::optional<T> try_peek(const zub_reactive::Signal<T>& signal)
{
    return zub_reactive::untrack([&] { return signal.try_with([](const T& value) { return value; }); });
}

} // namespace zubapp::browser
