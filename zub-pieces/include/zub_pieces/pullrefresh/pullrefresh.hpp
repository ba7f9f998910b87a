#pragma once

// The glue between a scrollable node that offers pull to refresh and the
// application's refresh work: the toolkit reports a pull (or its native
// refresh control) as an event on the node, and one refresh starts at a
// time. `refreshing` is true from the start of a refresh until the
// application sets it back to false; pulls in between are dropped.

#include <optional>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>

namespace zub_pieces::pullrefresh {

using zub_core::tree::RNode;
using OnRefresh = zub_base::SharedFunction<void()>;

// Listens on a built node, while the reactive scope current now lives: any
// control text report, or a toggle to on, starts a refresh; a toggle to off
// (the native control dismissed) clears `refreshing`. The toolkit is asked
// to watch the node for the gesture where it can.
void wire(RNode node, zub_reactive::Signal<bool> refreshing, std::optional<OnRefresh> on_refresh);

// Starts a refresh as a pull would; nothing while one runs.
void begin(zub_reactive::Signal<bool> refreshing, const std::optional<OnRefresh>& on_refresh);

// A composed refresh is always possible: unsupported is reported as emulated.
zub_spec::Support support();
// Whether the toolkit can detect the pull gesture, unchanged.
zub_spec::Support gesture_support();

} // namespace zub_pieces::pullrefresh
