#pragma once

// Lifecycle phases: handlers registered per phase on the main thread, run in
// one reactive batch with each handler's panic contained. Termination saves
// the remembered window frames and drops the main-thread tasks; the final
// phase, DidExit, is delivered at most once per process and is followed by
// the exit line.

#include <zub_base/shared_function.hpp>
#include <zub_core/exit_line.hpp>
#include <zub_spec/node.hpp>

namespace zub_core::lifecycle {

using zub_spec::Lifecycle;
using Handler = zub_base::SharedFunction<void()>;

// Appends the handler to the phase's list; with a tree installed, warns once
// when the backend never delivers that phase.
void on_lifecycle(Lifecycle phase, Handler handler);

// With a tree installed, the tree's answer; otherwise every phase except the
// three that desktop backends never deliver (foreground, background, memory warning).
bool lifecycle_supported(Lifecycle phase);

void warn_if_unsupported(Lifecycle phase);
// For handlers registered before a tree existed; the launch handler calls it.
void warn_unsupported_registrations();

// Forgets every handler and every warning of this thread (remounting).
void reset_handlers();

// The only way a phase reaches handlers. WillTerminate saves frames and drops
// tasks each time it is dispatched; DidExit runs once per process.
void dispatch_lifecycle(Lifecycle phase);
void dispatch_handlers(Lifecycle phase);

// Registers the C library at-exit hook that dispatches DidExit.
void deliver_exit_at_process_exit();

namespace detail {
// Whether DidExit was dispatched in this process.
bool exited();
// Lets one test process dispatch DidExit again.
void reset_exited_for_tests();
} // namespace detail

} // namespace zub_core::lifecycle
