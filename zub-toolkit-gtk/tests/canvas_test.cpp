// Display lists painted by the canvas widget on screen, and the painter's
// cases on an off-screen Cairo surface where each pixel can be read back.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <zub_base/log.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "canvas.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_geometry::Color;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_spec::DrawOp;
using zub_spec::NodeId;
using zub_spec::Shape;
namespace draw = zub_spec::draw;
namespace sh = zub_spec::shape;

constexpr Color RED { 1, 0, 0, 1 };
constexpr Color BLUE { 0, 0, 1, 1 };
constexpr Color WHITE { 1, 1, 1, 1 };
constexpr Color BLACK { 0, 0, 0, 1 };

Shape rect(double x, double y, double w, double h)
{
    return { sh::Rect { { x, y, w, h } } };
}

DrawOp fill(Shape s, zub_spec::Paint p)
{
    return { draw::Fill { std::move(s), std::move(p) } };
}

// An RGB image surface painted white, then with the list.
struct Surface {
    cairo_surface_t* surface;
    explicit Surface(int w, int h, Color background = WHITE)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h))
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, background.r, background.g, background.b);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~Surface() { cairo_surface_destroy(surface); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    void paint(const std::vector<DrawOp>& ops)
    {
        cairo_t* cr = cairo_create(surface);
        detail::paint_ops(cr, ops);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    std::array<int, 3> at(int x, int y) const
    {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        auto px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        return { static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff) };
    }
    bool untouched(Rect r, Color background = WHITE) const
    {
        auto want = std::array<int, 3> { static_cast<int>(background.r * 255), static_cast<int>(background.g * 255),
                                         static_cast<int>(background.b * 255) };
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                if (at(x, y) != want)
                    return false;
        return true;
    }
};

::testing::AssertionResult rgb_near(std::array<int, 3> got, int r, int g, int b, int tolerance)
{
    if (std::abs(got[0] - r) <= tolerance && std::abs(got[1] - g) <= tolerance && std::abs(got[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got[0] << ", " << got[1] << ", " << got[2] << "), want (" << r
                                         << ", " << g << ", " << b << ") ± " << tolerance;
}

TEST(CanvasPainter, ShapesWithoutAPathDrawNothingAndLeaveTheClip)
{
    Surface s(100, 100);
    std::vector<DrawOp> ops {
        fill({ sh::Polygon { { { 10, 10 } } } }, RED),
        fill({ sh::Path { {} } }, RED),
        DrawOp { draw::Clip { Shape { sh::Polygon { { { 50, 50 } } } } } },
        DrawOp { draw::Clip { Shape { sh::Path { {} } } } },
        // The clip is still the whole surface.
        fill(rect(60, 60, 30, 30), BLUE),
    };
    s.paint(ops);
    EXPECT_TRUE(s.untouched({ 0, 0, 60, 60 }));
    EXPECT_TRUE(rgb_near(s.at(75, 75), 0, 0, 255, 0));
}

TEST(CanvasPainter, PathsFillRulesClipsAndAQuadraticCurveFromTheOrigin)
{
    Surface s(120, 120);
    // Two nested squares: even-odd leaves the inner one empty, non-zero fills it.
    auto squares = [](double dx, bool even_odd) {
        zub_spec::Path p;
        for (double inset : { 0.0, 10.0 }) {
            p.segments.push_back(zub_spec::seg::MoveTo { { dx + inset, inset } });
            p.segments.push_back(zub_spec::seg::LineTo { { dx + 40 - inset, inset } });
            p.segments.push_back(zub_spec::seg::LineTo { { dx + 40 - inset, 40 - inset } });
            p.segments.push_back(zub_spec::seg::LineTo { { dx + inset, 40 - inset } });
            p.segments.push_back(zub_spec::seg::Close {});
        }
        p.even_odd = even_odd;
        return Shape { sh::Path { p } };
    };
    zub_spec::Path curve;
    curve.segments.push_back(zub_spec::seg::QuadTo { { 0, 100 }, { 100, 100 } });
    curve.segments.push_back(zub_spec::seg::Close {});
    s.paint({
        fill(squares(0, true), RED),
        fill(squares(60, false), RED),
        // A curve with no move first starts at (0, 0): the area under it, left of the chord.
        DrawOp { draw::Save {} },
        DrawOp { draw::Clip { rect(0, 50, 120, 70) } },
        fill({ sh::Path { curve } }, BLUE),
        DrawOp { draw::Restore {} },
        fill(rect(110, 0, 10, 10), BLUE), // outside the clip, after its restore
    });
    EXPECT_TRUE(rgb_near(s.at(5, 5), 255, 0, 0, 0));
    EXPECT_TRUE(rgb_near(s.at(20, 20), 255, 255, 255, 0)) << "even-odd leaves the hole";
    EXPECT_TRUE(rgb_near(s.at(80, 20), 255, 0, 0, 0)) << "non-zero fills it";
    EXPECT_TRUE(rgb_near(s.at(30, 60), 0, 0, 255, 0)) << "between the curve and its chord";
    EXPECT_TRUE(rgb_near(s.at(80, 60), 255, 255, 255, 0)) << "right of the chord";
    EXPECT_TRUE(rgb_near(s.at(115, 5), 0, 0, 255, 0));
}

TEST(CanvasPainter, GradientsSpanTheShapesBounds)
{
    // Linear across (10, 20, 100, 40): red at x = 10, blue at x = 110, clipped to the shape.
    Surface linear(140, 80);
    linear.paint({ fill(rect(10, 20, 100, 40), zub_spec::LinearGradient::horizontal(RED, BLUE)) });
    EXPECT_TRUE(rgb_near(linear.at(10, 40), 255, 0, 0, 4));
    EXPECT_TRUE(rgb_near(linear.at(60, 40), 128, 0, 128, 4));
    EXPECT_TRUE(rgb_near(linear.at(109, 40), 0, 0, 255, 4));
    EXPECT_TRUE(linear.untouched({ 0, 0, 140, 20 }));
    EXPECT_TRUE(linear.untouched({ 111, 20, 29, 40 }));

    // Radial on 200 × 100: an ellipse 200 wide and 100 high, so both axes reach 90 % at 90 % of their half.
    Surface radial(200, 100);
    radial.paint({ fill(rect(0, 0, 200, 100), zub_spec::RadialGradient::centered(RED, BLUE)) });
    EXPECT_TRUE(rgb_near(radial.at(100, 50), 255, 0, 0, 4));
    EXPECT_TRUE(rgb_near(radial.at(190, 50), 26, 0, 230, 6));
    EXPECT_TRUE(rgb_near(radial.at(100, 95), 26, 0, 230, 6));

    // A gradient without stops draws nothing; a stroke's gradient spans the shape, not its outline.
    Surface stroked(120, 60);
    zub_spec::StrokeStyle wide;
    wide.width = 6;
    stroked.paint({
        fill(rect(0, 0, 50, 50), zub_spec::LinearGradient {}),
        DrawOp { draw::Stroke { rect(10, 10, 100, 40), wide, zub_spec::LinearGradient::horizontal(RED, BLUE) } },
    });
    EXPECT_TRUE(stroked.untouched({ 14, 14, 92, 32 }));
    EXPECT_TRUE(rgb_near(stroked.at(10, 30), 255, 0, 0, 6));
    EXPECT_TRUE(rgb_near(stroked.at(110, 30), 0, 0, 255, 6));
    EXPECT_TRUE(stroked.untouched({ 0, 0, 6, 60 })) << "the outline is 6 points wide";
}

TEST(CanvasPainter, StrokesBatchesAndSingularTransforms)
{
    Surface s(120, 120, BLACK);
    zub_spec::StrokeStyle dashed = zub_spec::StrokeStyle::dashed({ 10, 10 }, 4);
    zub_spec::draw::ShapeBatchData batch { rect(0, 0, 10, 10), { { 0, 100 }, { 20, 100 } }, std::nullopt,
                                           zub_spec::LinearGradient::horizontal(RED, BLUE) };
    s.paint({
        DrawOp { draw::Stroke { Shape { sh::Line { { 0, 10 }, { 120, 10 } } }, dashed, WHITE } },
        DrawOp { draw::ShapeBatch { batch } },
        // Nothing draws under a singular transform until its state is restored.
        DrawOp { draw::Save {} },
        DrawOp { draw::Concat { zub_geometry::Transform { 0, 0, 0, 0, 0, 0 } } },
        fill(rect(0, 40, 120, 20), RED),
        DrawOp { draw::Restore {} },
        DrawOp { draw::Restore {} }, // unbalanced: ignored
        fill(rect(60, 70, 20, 20), BLUE),
    });
    EXPECT_TRUE(rgb_near(s.at(5, 10), 255, 255, 255, 0)) << "a dash";
    EXPECT_TRUE(rgb_near(s.at(15, 10), 0, 0, 0, 0)) << "a gap";
    EXPECT_TRUE(rgb_near(s.at(5, 105), 255, 255, 255, 0)) << "a gradient batch paints white";
    EXPECT_TRUE(rgb_near(s.at(25, 105), 255, 255, 255, 0));
    EXPECT_TRUE(rgb_near(s.at(15, 105), 0, 0, 0, 0));
    EXPECT_TRUE(s.untouched({ 0, 40, 120, 20 }, BLACK));
    EXPECT_TRUE(rgb_near(s.at(70, 80), 0, 0, 255, 0));
}

TEST(CanvasPainter, TextSitsOnItsAnchorAndAnUnknownFamilyStillDraws)
{
    std::vector<std::string> warnings;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) { warnings.emplace_back(r.message); });

    Surface s(300, 120);
    draw::Text t { "HHHH", {}, 150, 60, 32, BLACK,
                   { zub_spec::TextAnchor::Horizontal::Center, zub_spec::TextAnchor::Vertical::Baseline } };
    s.paint({ DrawOp { t } });
    int left = 300, right = -1, top = 120, bottom = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 300; ++x)
            if (s.at(x, y)[0] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "the text drew";
    EXPECT_NEAR((left + right) / 2.0, 150, 3) << "centred on x";
    EXPECT_NEAR(bottom, 59, 1.5) << "capitals stand on the baseline";
    EXPECT_GT(60 - top, 18) << "about a cap height above it";

    Surface other(300, 120);
    draw::Text unknown = t;
    unknown.font.family = "No Such Family Anywhere";
    other.paint({ DrawOp { unknown } });
    EXPECT_FALSE(other.untouched({ 0, 0, 300, 120 }));
    bool warned = false;
    for (const auto& w : warnings)
        warned = warned
            || w == "unknown font family \"No Such Family Anywhere\" — drawing canvas text in the system font";
    EXPECT_TRUE(warned);
}

TEST(CanvasPainter, ImagesClampTheirRegionAndOpacity)
{
    // 100 × 100 pixels: red in the top-left 10 × 10, green elsewhere.
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
    cairo_t* cr = cairo_create(bitmap);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 10, 10);
    cairo_fill(cr);
    cairo_destroy(cr);
    detail::hold_bitmap(7, bitmap);

    Surface s(120, 120);
    s.paint({
        DrawOp { draw::Image { Rect { -10, -10, 20, 20 }, 7, Rect { 0, 0, 40, 40 }, 1.5 } },
        DrawOp { draw::Image { std::nullopt, 8, Rect { 60, 60, 40, 40 }, 1 } }, // unknown: nothing
        DrawOp { draw::Image { Rect { 200, 200, 10, 10 }, 7, Rect { 60, 0, 40, 40 }, 1 } }, // outside: nothing
    });
    detail::drop_bitmap(7);
    EXPECT_TRUE(s.untouched({ 0, 0, 20, 20 })) << "the clamped part of the region crops the destination";
    EXPECT_TRUE(rgb_near(s.at(30, 30), 255, 0, 0, 0)) << "pixels (0, 0)–(10, 10) fill (20, 20, 20, 20), fully opaque";
    EXPECT_TRUE(s.untouched({ 41, 41, 79, 79 }));
    EXPECT_TRUE(s.untouched({ 60, 0, 60, 40 }));
}

// The canvas widget in a window: a fill, a stroke, a gradient and text,
// read back from the X server's screen.
TEST(CanvasWidget, PaintsTheReplayedListAtItsFrame)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 360, 240);
    ASSERT_TRUE(root);
    auto canvas = gtk.realize("zub.canvas", zub_spec::props::CanvasProps {}, NodeId::from_parts(1, 5));
    gtk.insert(root, canvas, 0);
    gtk.set_frame(canvas, { 20, 20, 320, 200 }, nullptr);
    zub_spec::StrokeStyle thick;
    thick.width = 8;
    auto ops = std::make_shared<const std::vector<DrawOp>>(std::vector<DrawOp> {
        fill(rect(0, 0, 320, 200), WHITE),
        fill(rect(10, 10, 60, 60), RED),
        DrawOp { draw::Stroke { rect(100, 14, 52, 52), thick, BLUE } },
        fill(rect(10, 90, 300, 30), zub_spec::LinearGradient::horizontal(BLACK, WHITE)),
        DrawOp { draw::Text { "Zub", {}, 10, 140, 40, BLACK, {} } },
    });
    gtk.replay(canvas, ops, 320, 200);
    EXPECT_EQ(detail::canvas_ops(testing::widget(canvas)), *ops);
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(canvas)));
    auto on = [&](const testing::Screen& s, double x, double y) {
        auto p = testing::screen_point(testing::widget(canvas), x, y);
        return p ? s.at((*p)[0], (*p)[1]) : std::array<int, 3> { -1, -1, -1 };
    };
    // The frame is copied to the screen in one piece: once its fill shows, all of it does.
    auto showing = [&on](std::array<int, 3> fill) {
        return [&on, fill](const testing::Screen& s) { return on(s, 40, 40) == fill; };
    };
    auto screen = testing::wait_for_screen(showing({ 255, 0, 0 }));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/canvas.png"));
    auto at = [&](double x, double y) { return on(*screen, x, y); };
    EXPECT_TRUE(rgb_near(at(40, 40), 255, 0, 0, 0)) << "the fill";
    EXPECT_TRUE(rgb_near(at(100, 40), 0, 0, 255, 0)) << "the stroke";
    EXPECT_TRUE(rgb_near(at(126, 40), 255, 255, 255, 0)) << "inside the stroke";
    EXPECT_TRUE(rgb_near(at(12, 105), 2, 2, 2, 6)) << "the gradient's start";
    EXPECT_TRUE(rgb_near(at(160, 105), 128, 128, 128, 6));
    EXPECT_TRUE(rgb_near(at(308, 105), 253, 253, 253, 6));
    int ink = 0;
    for (int y = 140; y < 190; ++y)
        for (int x = 10; x < 90; ++x)
            ink += at(x, y)[0] < 100 ? 1 : 0;
    EXPECT_GT(ink, 150) << "the text";

    // A later list replaces the one before.
    gtk.replay(canvas, std::make_shared<const std::vector<DrawOp>>(std::vector<DrawOp> { fill(rect(0, 0, 320, 200), BLUE) }),
               320, 200);
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(canvas)));
    screen = testing::wait_for_screen(showing({ 0, 0, 255 }));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(rgb_near(at(40, 40), 0, 0, 255, 0));
    gtk.release(canvas);
    EXPECT_TRUE(detail::canvas_ops(testing::widget(canvas)).empty()) << "released views are forgotten";
}

TEST(CanvasWidget, MeasuredTextMatchesItsInk)
{
    Gtk gtk;
    zub_spec::TextFont font;
    font.kind.value = zub_spec::TextFontKind::System { 20 };
    auto wide = gtk.measure_text("WWWW", font);
    auto narrow = gtk.measure_text("iiii", font);
    EXPECT_GT(wide.size.width, narrow.size.width);
    EXPECT_GT(wide.size.height, 20);
    EXPECT_GT(wide.baseline, 10);
    EXPECT_LT(wide.baseline, wide.size.height);
    EXPECT_GT(wide.cap_height, 10);
    EXPECT_LT(wide.cap_height, wide.baseline);
    auto empty = gtk.measure_text("", font);
    EXPECT_EQ(empty.size.width, 0);
    EXPECT_GT(empty.baseline, 0) << "an empty string still has the font's ascent";
    EXPECT_GT(empty.cap_height, 0);
}

} // namespace
} // namespace zub_toolkit_gtk
