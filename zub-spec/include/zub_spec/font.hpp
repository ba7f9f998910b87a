#pragma once

// The font vocabulary the engine, the canvas and the toolkit share: weights,
// installed families and their faces, canvas fonts, text anchors and metrics.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_geometry/geometry.hpp>

namespace zub_spec {

// CSS weight = 100 × (position + 1).
enum class FontWeight : std::uint8_t { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

std::uint16_t css_weight(FontWeight weight);
// "Ultra Light", "Semibold", ...
std::string_view face_name(FontWeight weight);
// The nearest weight: clamped to 100 … 900, rounded to the hundred with fifties going up.
FontWeight font_weight_from_css(std::uint16_t css);

struct FontFace {
    std::string name {};
    bool italic = false;
    FontWeight weight = FontWeight::Regular;

    // The name for a face that comes without one: "Bold", "Bold Italic".
    static std::string synthesized_name(FontWeight weight, bool italic);

    friend bool operator==(const FontFace&, const FontFace&) = default;
};

// One installed family, as the toolkit lists them.
struct FontFamilyInfo {
    std::string name {};
    std::vector<FontFace> faces {}; // in the order found

    bool has_italic() const;
    bool has_bold() const; // Bold, Heavy or Black

    // The best face: slant first, then the nearest weight, the heavier one
    // between two equally near; the earlier face on a tie. None without faces.
    std::optional<FontFace> face_for(FontWeight weight, bool italic) const;
    // The same rule against a CSS weight number.
    std::optional<FontFace> face_for(std::uint16_t css, bool italic) const;

    friend bool operator==(const FontFamilyInfo&, const FontFamilyInfo&) = default;
};

// The font of canvas text; the size travels with the operation.
struct CanvasFont {
    std::optional<std::string> family {}; // absent: the system font
    bool italic = false;
    std::optional<FontWeight> weight {}; // absent: Regular

    std::optional<std::uint16_t> css_weight() const;

    friend bool operator==(const CanvasFont&, const CanvasFont&) = default;
};

struct TextMetrics;

struct TextAnchor {
    enum class Horizontal : std::uint8_t { Start, Center, End };
    enum class Vertical : std::uint8_t { Top, Middle, Baseline, Bottom };
    Horizontal horizontal = Horizontal::Start;
    Vertical vertical = Vertical::Top;

    // horizontal × 4 + vertical, the wire form (0 … 11).
    double pack() const;
    // Rounds half away from zero and clamps to 0 … 11; NaN gives Start, Top.
    static TextAnchor unpack(double packed);

    // The top-left corner of the line box when the text is anchored at (x, y):
    // Start/Center/End put x at its start, middle or end, Top/Middle/Baseline/
    // Bottom put y at the box's top, middle, baseline or bottom.
    zub_geometry::Point place(zub_geometry::Point at, const TextMetrics& metrics) const;

    friend bool operator==(const TextAnchor&, const TextAnchor&) = default;
};

// The measurement of one line of text.
struct TextMetrics {
    zub_geometry::Rect ink {}; // relative to the line's top-left origin
    zub_geometry::Size size {}; // advance width and line height
    double baseline = 0; // from the top of the line box (the ascent)
    double cap_height = 0;

    // The estimate used when no toolkit can measure: every character is
    // 0.6 × size wide, the line 1.2 × size high.
    static TextMetrics approximate(std::string_view text, double size);

    friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

// Families as text: records separated by U+001E, fields by U+001F; a record
// is the family name followed by (face name, weight, italic) groups. Records
// without a name, groups with a bad weight and repeated weight-and-slant
// pairs are dropped.
std::vector<FontFamilyInfo> parse_font_list(std::string_view text);

} // namespace zub_spec
