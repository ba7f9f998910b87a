#pragma once

// The visual modifiers: a background colour, a card surface, rounded
// clipping and opacity each put the content in a container of their own;
// the cursor acts on the node of what it wraps. A computed colour, opacity
// or cursor follows its signals through a binding; nothing is rebuilt.

#include <cstdint>

#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_spec/input.hpp>

namespace zub_pieces::decorators {

using zub_geometry::Color;
using zub_spec::Cursor;

enum class SurfaceStyle : std::uint8_t { SectionCard = 0 };

WrapOp op_background(canvas::Reactive<Color> color);
WrapOp op_surface(SurfaceStyle style, double radius);
WrapOp op_corner_radius(double radius);
// The value goes to the tree unchanged, also outside 0 … 1.
WrapOp op_opacity(canvas::Reactive<double> opacity);
WrapOp op_cursor(canvas::Reactive<Cursor> cursor);

// The plain container that opacity, drag sources and drop targets put their
// content in, created as the last child of the context's parent.
RNode layer_node(BuildCx& cx);

} // namespace zub_pieces::decorators
