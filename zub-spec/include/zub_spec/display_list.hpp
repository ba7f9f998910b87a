#pragma once

// A drawing's display list travels shared and immutable between the canvas,
// the engine and the toolkit. The operations themselves are in the drawing
// vocabulary; only the engine and the backends that replay lists need it.

#include <memory>
#include <optional>
#include <string>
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

// The document information of a PDF export; each present field is written.
struct PdfInfo {
    std::optional<std::string> title {};
    std::optional<std::string> author {};
    friend bool operator==(const PdfInfo&, const PdfInfo&) = default;
};

} // namespace zub_spec
