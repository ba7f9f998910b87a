#pragma once

// The process-wide main-thread posters. Jobs go into one mutex-protected
// queue drained on the main thread in posting order; delayed jobs go through
// the platform's timer source. Callable from any thread.

#include <zub_spec/platform.hpp>

namespace zub_core::launch_detail {

// Installs the posters once and hands their jobs to this platform from now on.
void attach_platform(zub_spec::Platform* platform);
// After the run loop ended: later posts are dropped, since nothing would run them.
void detach_platform();

} // namespace zub_core::launch_detail
