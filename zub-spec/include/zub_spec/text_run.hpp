#pragma once

// Styled runs over UTF-8 text: what labels and other property records carry.
// Ranges are half-open byte offsets on character boundaries.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <zub_geometry/color.hpp>
#include <zub_spec/font.hpp>

namespace zub_spec {

// The font a run starts from: a platform text style, the system font of a
// size, or a named family of a size.
struct TextFontKind {
    enum class Style : std::uint8_t {
        LargeTitle,
        Title1,
        Title2,
        Title3,
        Headline,
        Subheadline,
        Body,
        Callout,
        Footnote,
        Caption1,
        Caption2,
    };
    struct System {
        double size = 0;
        friend bool operator==(const System&, const System&) = default;
    };
    struct Named {
        double size = 0;
        std::string family;
        friend bool operator==(const Named&, const Named&) = default;
    };
    std::variant<Style, System, Named> value = Style::Body;

    friend bool operator==(const TextFontKind&, const TextFontKind&) = default;
};

struct TextFont {
    TextFontKind kind {};
    double scale = 1.0; // of the kind's point size; the result is never below 1 point
    bool italic = false;
    bool monospaced_digits = false;
    bool monospaced = false;
    std::optional<FontWeight> weight {}; // absent: the kind's own weight
    friend bool operator==(const TextFont&, const TextFont&) = default;
};

enum class Underline : std::uint8_t { None, Single, Double, Dotted, Wavy };

// The character style of a run without its range. Equality is field by
// field with floating-point comparison, so a NaN component never matches.
struct RunStyle {
    std::optional<zub_geometry::Color> color {}; // absent: the renderer's default text colour
    std::optional<zub_geometry::Color> background {};
    TextFont font {};
    std::optional<std::string> link {};
    bool strikethrough = false;
    Underline underline = Underline::None;

    // Plain text in the given font kind: what uncovered text shows.
    static RunStyle default_for(TextFontKind kind);
    friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

struct TextRun {
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<zub_geometry::Color> color {};
    std::optional<zub_geometry::Color> background {};
    TextFont font {};
    std::optional<std::string> link {};
    bool strikethrough = false;
    Underline underline = Underline::None;

    static TextRun make(std::size_t start, std::size_t end, RunStyle style);
    RunStyle style() const;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

} // namespace zub_spec
