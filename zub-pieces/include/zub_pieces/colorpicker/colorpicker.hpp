#pragma once

// The colour picker's building blocks over four signals the caller owns:
// hue in degrees 0 … 360, and saturation, brightness and alpha in 0 … 1.
// The hue strip, shade field and preset chips are canvases that redraw from
// the signals and write them from taps and drags; `support()` tells whether
// the toolkit has a picker of its own, which `color_well` shows.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>

namespace zub_pieces::colorpicker {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_geometry::Color;
using Channel = zub_reactive::Signal<double>;

inline constexpr double STRIP_WIDTH = 264;
inline constexpr double STRIP_HEIGHT = 20;
inline constexpr double FIELD_HEIGHT = 160;
inline constexpr double CHIP_SIZE = 26;
inline constexpr double CHIP_SPACING = 6;

// The toolkit's answer, except that unsupported is reported as emulated:
// a picker can always be composed from the pieces below.
zub_spec::Support support();

AnyPiece hue_strip(Channel hue);
AnyPiece shade_field(Channel hue, Channel saturation, Channel brightness);
AnyPiece preset_row(std::vector<Color> presets, Channel hue, Channel saturation, Channel brightness, Channel alpha,
                    bool with_alpha);
// Twelve hues 30° apart at saturation 0.78 and brightness 0.92, then white, grey and black.
std::vector<Color> default_presets();

// Drawing helpers: each appends to `draw` and returns it.
canvas::Draw& checkerboard(canvas::Draw& draw, double width, double height);
canvas::Draw& slider_thumb(canvas::Draw& draw, double fraction, double width, double height);
canvas::Draw& marker(canvas::Draw& draw, double x, double y, double radius);

// Hue (degrees), saturation and brightness of a colour's red, green and blue.
struct Hsv {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
    friend bool operator==(const Hsv&, const Hsv&) = default;
};
Hsv to_hsv(const Color& color);

// The toolkit's own picker ("zub.piece.colorpicker"): a button opening the
// platform's colour dialog. A colour the user chooses is written to the four
// signals once; the program's changes reach the button without a report.
class ColorWell {
public:
    ColorWell(Channel hue, Channel saturation, Channel brightness, Channel alpha)
        : m_hue(hue), m_saturation(saturation), m_brightness(brightness), m_alpha(alpha)
    {
    }

    // The dialog's title, read once at the build.
    template <class T>
    ColorWell title(T&& text) &&
    {
        m_title = sources::into_text(std::forward<T>(text));
        return std::move(*this);
    }
    ColorWell with_alpha(bool on = true) &&
    {
        m_with_alpha = on;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    Channel m_hue;
    Channel m_saturation;
    Channel m_brightness;
    Channel m_alpha;
    std::optional<sources::TextSource> m_title;
    bool m_with_alpha = false;
};

inline ColorWell color_well(Channel hue, Channel saturation, Channel brightness, Channel alpha)
{
    return ColorWell(hue, saturation, brightness, alpha);
}

} // namespace zub_pieces::colorpicker
