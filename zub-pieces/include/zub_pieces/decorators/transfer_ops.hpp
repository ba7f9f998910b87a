#pragma once

// Drag sources and drop targets. Each puts the piece in a layer container,
// since drags attach to a native view, and hands the tree callbacks that run
// in the scope that built the piece; once that scope is gone they answer no
// offer, a refusal and a drop not taken.

#include <optional>

#include <zub_base/shared_function.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_spec/toolkit.hpp>
#include <zub_spec/transfer.hpp>

namespace zub_pieces::decorators {

using zub_spec::DragSource;
using zub_spec::transfer::Target;

DragSource scoped_drag_source(DragSource source);
Target scoped_drop_target(Target target);

WrapOp op_drag_source(DragSource source);
WrapOp op_drop_target(Target target);

} // namespace zub_pieces::decorators
