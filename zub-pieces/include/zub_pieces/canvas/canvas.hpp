#pragma once

// The drawing surface: a native "zub.canvas" leaf whose content is the
// display list a drawing closure records. The closure runs inside a binding,
// so the canvas redraws when anything it read changes and when the node
// reports a new size; a list equal to the last one handed over is dropped
// without a native redraw.

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/draw.hpp>

namespace zub_pieces::canvas {

// Called with a fresh recorder and the node's laid-out size (0 × 0 before the first layout).
using DrawFn = zub_base::SharedFunction<void(Draw&, Size)>;

// Builds the leaf into `cx`; the first drawing has reached the node when it returns.
zub_core::build::RNode canvas_leaf(zub_core::build::BuildCx& cx, const zub_core::layout::Flex& options, DrawFn draw);

// The same as a piece, with the default leaf options.
zub_core::build::PieceFn canvas(DrawFn draw);

} // namespace zub_pieces::canvas
