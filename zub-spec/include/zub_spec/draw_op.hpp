#pragma once

// The operations of a drawing's display list, and their flat numeric wire
// form: records of nine floats, texts in a side list, and (in geometry mode)
// polygon and path numbers in a third list. Consumers decode by position.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_geometry/geometry.hpp>
#include <zub_spec/display_list.hpp>
#include <zub_spec/font.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/shape.hpp>

namespace zub_spec {

using zub_geometry::Transform;

namespace draw {
struct Fill {
    Shape shape {};
    Paint paint {};
    friend bool operator==(const Fill&, const Fill&) = default;
};
struct Stroke {
    Shape shape {};
    StrokeStyle style {};
    Paint paint {};
    friend bool operator==(const Stroke&, const Stroke&) = default;
};
struct Text {
    std::string text {};
    CanvasFont font {};
    double x = 0;
    double y = 0;
    double size = 0;
    Color color {};
    TextAnchor anchor {};
    friend bool operator==(const Text&, const Text&) = default;
};
struct ShapeBatchData {
    Shape shape {};
    std::vector<Point> offsets {};
    std::optional<StrokeStyle> stroke {};
    Paint paint {};
    friend bool operator==(const ShapeBatchData&, const ShapeBatchData&) = default;
};
// Held behind one owned pointer; copies copy the record.
struct ShapeBatch {
    std::unique_ptr<ShapeBatchData> data {};

    ShapeBatch() = default;
    explicit ShapeBatch(ShapeBatchData d) : data(std::make_unique<ShapeBatchData>(std::move(d))) { }
    ShapeBatch(const ShapeBatch& o) : data(o.data ? std::make_unique<ShapeBatchData>(*o.data) : nullptr) { }
    ShapeBatch(ShapeBatch&&) noexcept = default;
    ShapeBatch& operator=(const ShapeBatch& o) {
        if (this != &o) data = o.data ? std::make_unique<ShapeBatchData>(*o.data) : nullptr;
        return *this;
    }
    ShapeBatch& operator=(ShapeBatch&&) noexcept = default;
    friend bool operator==(const ShapeBatch& a, const ShapeBatch& b) {
        if (!a.data || !b.data) return !a.data && !b.data;
        return *a.data == *b.data;
    }
};
struct Image {
    std::optional<Rect> source {};
    BitmapId bitmap = 0;
    Rect dest {};
    double opacity = 1;
    friend bool operator==(const Image&, const Image&) = default;
};
struct Clip {
    Shape shape {};
    friend bool operator==(const Clip&, const Clip&) = default;
};
struct Save {
    friend bool operator==(const Save&, const Save&) = default;
};
struct Restore {
    friend bool operator==(const Restore&, const Restore&) = default;
};
struct Concat {
    Transform transform {};
    friend bool operator==(const Concat&, const Concat&) = default;
};
} // namespace draw

struct DrawOp {
    std::variant<draw::Fill, draw::Stroke, draw::Text, draw::ShapeBatch, draw::Image, draw::Clip, draw::Save,
        draw::Restore, draw::Concat>
        op {};
    friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

enum class OpCode : std::uint8_t {
    FillRect,
    StrokeRect,
    FillRoundedRect,
    FillEllipse,
    StrokeEllipse,
    DrawArc,
    DrawLine,
    DrawText,
    Save,
    Restore,
    Concat,
    FillPolygon,
    StrokePolygon,
    StrokeRoundedRect,
    SetGradient,
    FillPath,
    StrokePath,
    Clip,
    SetStrokeStyle,
    SetFont,
    BeginBatch,
    BatchOffsets,
    DrawImage,
    SetImageSource,
};

// The opcode whose number equals the value exactly, or none.
std::optional<OpCode> opcode_from_wire(double value);

struct WireOps {
    std::vector<double> records {}; // nine numbers per record
    std::vector<std::string> strings {}; // one per record that carries a text, in order
    std::vector<double> numbers {}; // geometry mode only
};

// Polygons and paths travel as text.
WireOps encode_ops(const std::vector<DrawOp>& ops);
// Polygons and paths travel as numbers (strings still get an empty entry).
WireOps encode_ops_with_geometry(const std::vector<DrawOp>& ops);
// The common worker; a non-null `numbers` selects geometry mode.
void encode_ops_into(std::vector<double>& records, std::vector<std::string>& strings, const std::vector<DrawOp>& ops,
    std::vector<double>* numbers);

// The wire number syntax: six decimals at most, trailing zeros dropped.
void push_wire_num(std::string& out, double value);
std::string encode_points(const std::vector<Point>& points);
std::string encode_path(const Path& path);
void point_numbers(std::vector<double>& out, const std::vector<Point>& points);
void path_numbers(std::vector<double>& out, const Path& path);

// A cache key over a polygon's or path's geometry; 0 for other shapes.
double geometry_key(const Shape& shape);

// The colour word alpha·2²⁴ + red·2¹⁶ + green·2⁸ + blue (channels truncated).
double color_word(const Color& c);

} // namespace zub_spec
