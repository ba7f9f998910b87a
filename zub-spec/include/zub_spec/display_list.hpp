#pragma once

// A drawing's display list travels shared and immutable between the canvas,
// the engine and the toolkit. The operations themselves are in the drawing
// vocabulary; only the engine and the backends that replay lists need it.

#include <memory>
#include <vector>

#include <zub_geometry/geometry.hpp>

namespace zub_spec {

struct DrawOp;

// Null means an empty list.
using DisplayList = std::shared_ptr<const std::vector<DrawOp>>;

// One page of a PDF export.
struct PdfPage {
    DisplayList ops {};
    double width = 0;
    double height = 0;
};

} // namespace zub_spec
