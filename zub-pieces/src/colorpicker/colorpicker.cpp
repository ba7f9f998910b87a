#include <zub_pieces/colorpicker/colorpicker.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/inputs/probes.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_spec/control_props.hpp>

namespace zub_pieces::colorpicker {

using canvas::Draw;
using decorators::Decorated;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_geometry::Size;
namespace shape = zub_spec::shape;

namespace {

// The names automation may meet on the rest of a composed picker, declared
// with the framework's others though no piece here carries them yet.
[[gnu::used]] void declare_composed_picker_ids()
{
    (void)ZUB_ELEMENT_ID("color_picker");
    (void)ZUB_ELEMENT_ID("color_picker_opacity");
    (void)ZUB_ELEMENT_ID("color_picker_value");
    (void)ZUB_ELEMENT_ID("color_picker_panel");
    (void)ZUB_ELEMENT_ID("color_picker_cancel");
    (void)ZUB_ELEMENT_ID("color_picker_done");
}

zub_spec::Shape rect(Rect r) { return { shape::Rect { r } }; }
zub_spec::Shape rounded(double radius, Rect r) { return { shape::RoundedRect { radius, r } }; }
zub_spec::Shape ellipse(Rect r) { return { shape::Ellipse { r } }; }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Input maps over the fixed size, not the measured one.
void set_hue(Channel hue, double x) { hue.set(clamp01(x / STRIP_WIDTH) * 360); }
void set_shade(Channel saturation, Channel brightness, double x, double y)
{
    saturation.set(clamp01(x / STRIP_WIDTH));
    brightness.set(1 - clamp01(y / FIELD_HEIGHT));
}

void draw_hue_strip(Draw& draw, Size size, double hue)
{
    zub_spec::LinearGradient spectrum;
    for (int i = 0; i <= 6; ++i)
        spectrum.stops.emplace_back(i / 6.0, Color::hsv(i * 60.0, 1, 1));
    spectrum.start = { 0, 0.5 };
    spectrum.end = { 1, 0.5 };
    draw.fill(rounded(size.height / 2, { 0, 0, size.width, size.height }), spectrum);
    slider_thumb(draw, hue / 360, size.width, size.height);
}

void draw_shade_field(Draw& draw, Size size, double hue, double saturation, double brightness)
{
    Rect all { 0, 0, size.width, size.height };
    draw.clipped(rounded(10, all), [&](Draw& d) {
        d.fill(rect(all), Color::hsv(hue, 1, 1));
        d.fill(rect(all), zub_spec::LinearGradient::horizontal({ 1, 1, 1, 1 }, { 1, 1, 1, 0 }));
        d.fill(rect(all), zub_spec::LinearGradient::vertical({ 0, 0, 0, 0 }, { 0, 0, 0, 1 }));
        marker(d, saturation * size.width, (1 - brightness) * size.height, 7);
    });
}

void draw_chip(Draw& draw, Size size, const Color& c)
{
    if (c.a < 1)
        checkerboard(draw, size.width, size.height);
    draw.fill(rounded(6, { 0, 0, size.width, size.height }), c);
    draw.stroke(rounded(6, { 0.5, 0.5, std::max(size.width - 1, 0.0), std::max(size.height - 1, 0.0) }),
                { 1, 1, 1, 0.22 }, 1);
}

AnyPiece chip(Color c, Channel hue, Channel saturation, Channel brightness, Channel alpha, bool with_alpha)
{
    return Decorated(canvas::canvas([c](Draw& draw, Size size) { draw_chip(draw, size, c); }))
        .frame(CHIP_SIZE, CHIP_SIZE)
        .on_tap([c, hue, saturation, brightness, alpha, with_alpha] {
            Hsv hsv = to_hsv(c);
            hue.set(hsv.hue);
            saturation.set(hsv.saturation);
            brightness.set(hsv.brightness);
            if (with_alpha)
                alpha.set(c.a);
        })
        .any();
}

} // namespace

zub_spec::Support support()
{
    return probes::composed_at_least(zub_core::tree::capability(zub_spec::Cap::ColorPicker));
}

Hsv to_hsv(const Color& color)
{
    double max = std::max({ color.r, color.g, color.b });
    double min = std::min({ color.r, color.g, color.b });
    double d = max - min;
    Hsv out;
    if (std::abs(d) >= 1e-9) {
        double h = 0;
        if (max == color.r) {
            h = std::fmod((color.g - color.b) / d, 6.0);
            if (h < 0)
                h += 6;
        } else if (max == color.g) {
            h = (color.b - color.r) / d + 2;
        } else {
            h = (color.r - color.g) / d + 4;
        }
        out.hue = std::fmod(h * 60, 360.0);
        if (out.hue < 0)
            out.hue += 360;
        out.saturation = d / max;
    }
    out.brightness = max;
    return out;
}

AnyPiece hue_strip(Channel hue)
{
    return Decorated(canvas::canvas([hue](Draw& draw, Size size) { draw_hue_strip(draw, size, hue.get()); }))
        .frame(STRIP_WIDTH, STRIP_HEIGHT)
        .id(ZUB_ELEMENT_ID("color_picker_hue"))
        .a11y([](decorators::A11yBuilder b) { return std::move(b).label(zub_localization::t("zub_color_hue")); })
        .on_tap_at([hue](Point at) { set_hue(hue, at.x); })
        .on_drag([hue](const zub_spec::events::Drag& drag) { set_hue(hue, drag.x); })
        .any();
}

AnyPiece shade_field(Channel hue, Channel saturation, Channel brightness)
{
    return Decorated(canvas::canvas([hue, saturation, brightness](Draw& draw, Size size) {
               draw_shade_field(draw, size, hue.get(), saturation.get(), brightness.get());
           }))
        .frame(STRIP_WIDTH, FIELD_HEIGHT)
        .id(ZUB_ELEMENT_ID("color_picker_shade"))
        .a11y([](decorators::A11yBuilder b) { return std::move(b).label(zub_localization::t("zub_color_shade")); })
        .on_tap_at([saturation, brightness](Point at) { set_shade(saturation, brightness, at.x, at.y); })
        .on_drag([saturation, brightness](const zub_spec::events::Drag& drag) {
            set_shade(saturation, brightness, drag.x, drag.y);
        })
        .any();
}

AnyPiece preset_row(std::vector<Color> presets, Channel hue, Channel saturation, Channel brightness, Channel alpha,
                    bool with_alpha)
{
    std::vector<AnyPiece> chips;
    chips.reserve(presets.size());
    for (const Color& c : presets)
        chips.push_back(chip(c, hue, saturation, brightness, alpha, with_alpha));
    return Decorated(containers::Row(std::move(chips)).spacing(CHIP_SPACING).flow(CHIP_SPACING))
        .grow(decorators::GrowAxis::Horizontal)
        .id(ZUB_ELEMENT_ID("color_picker_presets"))
        .any();
}

std::vector<Color> default_presets()
{
    std::vector<Color> out;
    out.reserve(15);
    for (int i = 0; i < 12; ++i)
        out.push_back(Color::hsv(i * 30.0, 0.78, 0.92));
    out.push_back({ 1, 1, 1, 1 });
    out.push_back({ 0.6, 0.6, 0.62, 1 });
    out.push_back({ 0, 0, 0, 1 });
    return out;
}

Draw& checkerboard(Draw& draw, double width, double height)
{
    draw.fill(rect({ 0, 0, width, height }), Color { 0.86, 0.86, 0.88, 1 });
    double rows = std::ceil(height / 6);
    double columns = std::ceil(width / 6);
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            if ((j + k) % 2 == 0)
                continue;
            draw.fill(rect({ 6.0 * k, 6.0 * j, std::min(width - 6.0 * k, 6.0), std::min(height - 6.0 * j, 6.0) }),
                      Color { 0.66, 0.66, 0.69, 1 });
        }
    }
    return draw;
}

Draw& slider_thumb(Draw& draw, double fraction, double width, double height)
{
    double lo = width >= 8 ? 4 : width / 2;
    double hi = width >= 8 ? width - 4 : width / 2;
    double centre = std::clamp(width * clamp01(fraction), lo, hi);
    double left = centre - 4;
    draw.fill(rounded(4, { left, 0, 8, height }), Color { 1, 1, 1, 1 });
    draw.stroke(rounded(3.5, { left + 0.5, 0.5, 7, std::max(height - 1, 0.0) }), { 0, 0, 0, 0.4 }, 1);
    return draw;
}

Draw& marker(Draw& draw, double x, double y, double radius)
{
    double halo = radius + 1;
    draw.stroke(ellipse({ x - halo, y - halo, 2 * halo, 2 * halo }), { 0, 0, 0, 0.45 }, 3);
    draw.stroke(ellipse({ x - radius, y - radius, 2 * radius, 2 * radius }), { 1, 1, 1, 1 }, 2);
    return draw;
}

// ---- The toolkit's picker

namespace {
zub_spec::props::ColorProps color_props(const Color& c, std::string title, bool with_alpha)
{
    return { std::move(title), c.r, c.g, c.b, c.a, with_alpha };
}
} // namespace

RNode ColorWell::build(BuildCx& cx) &&
{
    auto shown = [hue = m_hue, saturation = m_saturation, brightness = m_brightness, alpha = m_alpha] {
        return Color::hsva(hue.get(), saturation.get(), brightness.get(), alpha.get());
    };
    Color first = zub_reactive::untrack(shown);
    std::string title = m_title ? m_title->initial() : std::string();
    RNode node = cx.leaf(zub_spec::props::COLOR_KIND, color_props(first, std::move(title), m_with_alpha), {});
    // The toolkit shows a colour equal to the one it has without a report.
    zub_reactive::bind_seeded(first, shown, [node](Color next) {
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.patch(node, next, false); });
    });
    cx.on(node, [hue = m_hue, saturation = m_saturation, brightness = m_brightness, alpha = m_alpha,
                 with_alpha = m_with_alpha](const zub_spec::Event& event) {
        const auto* value = event.get_if<zub_spec::events::Custom>();
        if (!value || value->name != zub_spec::events::COLOR_PICKER_VALUE)
            return;
        auto chosen = Color::parse(value->text);
        if (!chosen)
            return;
        Hsv hsv = to_hsv(*chosen);
        hue.set(hsv.hue);
        saturation.set(hsv.saturation);
        brightness.set(hsv.brightness);
        if (with_alpha)
            alpha.set(chosen->a);
    });
    return node;
}

} // namespace zub_pieces::colorpicker
