#pragma once

// Handlers of input. None adds a node: each acts on the node of what it
// wraps (the system back on the position where the piece is built) and
// hands that node on.

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/event.hpp>

namespace zub_pieces::decorators {

using zub_geometry::Point;

WrapOp op_on_tap(zub_base::UniqueFunction<void()> callback);
// A click of the middle button; the primary button's taps stay with on_tap.
WrapOp op_on_middle_tap(zub_base::UniqueFunction<void()> callback);
// The point is in the coordinates of the view that recognised the tap.
WrapOp op_on_tap_at(zub_base::UniqueFunction<void(Point)> callback);
// Begin, every change and the end of a drag; the translation counts from its start.
WrapOp op_on_drag(zub_base::UniqueFunction<void(const zub_spec::events::Drag&)> callback);
// Entered, moved and exited.
WrapOp op_on_hover(zub_base::UniqueFunction<void(const zub_spec::events::Hover&)> callback);
// Marks the node for key handling: on a text field only Escape, ArrowUp and
// ArrowDown without modifiers reach the callback instead of the field.
WrapOp op_on_key(zub_base::UniqueFunction<void(const zub_spec::KeyEvent&)> callback);
// Keeps a flag and the node's keyboard focus in step, both ways. A change
// the toolkit reported is never sent back to it.
WrapOp op_focused(sources::FocusBinding binding);
WrapOp op_on_system_back(canvas::Reactive<bool> enabled, zub_base::SharedFunction<void()> action);

} // namespace zub_pieces::decorators
