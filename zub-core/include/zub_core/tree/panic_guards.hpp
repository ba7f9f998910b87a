#pragma once

// Containment of panics in jobs posted to the main thread, and the
// write-once observer told of every contained panic.

#include <exception>

#include <zub_base/unique_function.hpp>

namespace zub_core {

using ContainedPanicObserver = void (*)();

// The first installed observer stays; answers whether this call installed it.
bool set_contained_panic_observer(ContainedPanicObserver observer);
void notify_contained_panic();

// Runs a posted main-thread job; a panic is logged as a warning, the reactive
// runtime is reset and the observer is told.
void contain_posted_panic(zub_base::UniqueFunction<void()> job);

} // namespace zub_core
