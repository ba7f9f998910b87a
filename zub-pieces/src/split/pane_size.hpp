#pragma once

// The size reports of native panes (split and inspector panes alike): a new
// size is recorded for the container's layout and the pane is laid out to it
// at once.

#include <zub_core/build/build.hpp>
#include <zub_core/layout/navigation.hpp>

namespace zub_pieces::split {

void record_pane_sizes(zub_core::build::BuildCx& cx, zub_core::build::RNode pane, zub_core::layout::PaneSizes sizes);

} // namespace zub_pieces::split
