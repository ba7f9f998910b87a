#pragma once

// The font vocabulary the engine, the canvas and the toolkit share: weights,
// installed families and their faces, canvas fonts, text anchors and metrics.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_geometry/geometry.hpp>

namespace zub_spec {

// CSS weight = 100 × (position + 1).
enum class FontWeight : std::uint8_t { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

struct FontFace {
    std::string name {};
    bool italic = false;
    FontWeight weight = FontWeight::Regular;
    friend bool operator==(const FontFace&, const FontFace&) = default;
};

// One installed family, as the toolkit lists them.
struct FontFamilyInfo {
    std::string name {};
    std::vector<FontFace> faces {}; // in the order found
    friend bool operator==(const FontFamilyInfo&, const FontFamilyInfo&) = default;
};

// The font of canvas text; the size travels with the operation.
struct CanvasFont {
    std::optional<std::string> family {}; // absent: the system font
    bool italic = false;
    std::optional<FontWeight> weight {}; // absent: Regular
    friend bool operator==(const CanvasFont&, const CanvasFont&) = default;
};

struct TextAnchor {
    enum class Horizontal : std::uint8_t { Start, Center, End };
    enum class Vertical : std::uint8_t { Top, Middle, Baseline, Bottom };
    Horizontal horizontal = Horizontal::Start;
    Vertical vertical = Vertical::Top;
    friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

// The measurement of one line of text.
struct TextMetrics {
    zub_geometry::Rect ink {}; // relative to the line's top-left origin
    zub_geometry::Size size {}; // advance width and line height
    double baseline = 0; // from the top of the line box (the ascent)
    double cap_height = 0;
    friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

} // namespace zub_spec
