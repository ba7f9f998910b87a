// The colour picker's building blocks: taps and drags on the hue strip and
// the shade field, preset chips, the drawing helpers, the presets, the
// capability probe and the toolkit's own picker.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <zub_pieces/canvas/draw.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/colorpicker/colorpicker.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_spec/draw_op.hpp>

using namespace pieces_support;
using namespace zub_pieces::colorpicker;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
namespace draw = zub_spec::draw;
using zub_geometry::Rect;
using zub_pieces::canvas::Draw;

namespace {

class ColorPieces : public PiecesTest {
protected:
    // The first node at or under `top` that listens for gestures.
    std::optional<RNode> gesture_node(RNode top)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(top); });
        if (handle && !MockToolkit::view(*handle).gestures.empty())
            return top;
        for (RNode child : children(top))
            if (auto found = gesture_node(child))
                return found;
        return std::nullopt;
    }
    std::optional<RNode> canvas_under(RNode top)
    {
        if (kind(top) == "zub.canvas")
            return top;
        for (RNode child : children(top))
            if (auto found = canvas_under(child))
                return found;
        return std::nullopt;
    }
    std::optional<std::string> label_under(RNode top)
    {
        auto a11y = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_a11y(top); });
        if (a11y && a11y->label)
            return a11y->label;
        for (RNode child : children(top))
            if (auto found = label_under(child))
                return found;
        return std::nullopt;
    }
    void lay_out()
    {
        zub_core::tree::with_tree([this](TreeOps& t) {
            t.set_root_size(root, 800, 600);
            t.layout_if_needed();
        });
        settle();
    }
    std::vector<zub_spec::DrawOp> drawn(RNode canvas)
    {
        const auto& list = view(canvas).display_list;
        return list ? *list : std::vector<zub_spec::DrawOp> {};
    }
    static Rect shape_rect(const zub_spec::Shape& shape) { return shape.bounds(); }
    static Rect fill_rect(const zub_spec::DrawOp& op) { return std::get<draw::Fill>(op.op).shape.bounds(); }

    // Signals outlive the fixture's scope: the root scope owns them.
    static Channel channel(double value)
    {
        return zub_reactive::Scope::root().enter([value] { return Channel::create(value); });
    }
    Channel hue = channel(30);
    Channel saturation = channel(0.4);
    Channel brightness = channel(0.6);
    Channel alpha = channel(0.8);
};

} // namespace

TEST_F(ColorPieces, TheHueStripMapsTheFixedWidthOntoTheCircle)
{
    RNode strip = build(hue_strip(hue));
    auto target = gesture_node(strip);
    ASSERT_TRUE(target);
    struct Case {
        double x;
        double hue;
    };
    for (Case c : { Case { 300, 360 }, Case { -10, 0 }, Case { 132, 180 } }) {
        SCOPED_TRACE(c.x);
        emit(*target, ev::Tap { c.x, 5 });
        settle();
        EXPECT_EQ(hue.get_untracked(), c.hue);
    }
    emit(*target, ev::Drag { 66, 10, 0, 0, zub_spec::Phase::Changed });
    settle();
    EXPECT_EQ(hue.get_untracked(), 90) << "drags set the hue as taps do";
    RNode canvas = *canvas_under(strip);
    EXPECT_EQ(zub_core::tree::id_of(canvas.id()), std::optional<std::string>("color_picker_hue"));
    EXPECT_EQ(label_under(strip), std::optional<std::string>("Hue"));
}

TEST_F(ColorPieces, TheShadeFieldsCornersAreTheExtremes)
{
    RNode field = build(shade_field(hue, saturation, brightness));
    auto target = gesture_node(field);
    ASSERT_TRUE(target);
    struct Case {
        double x, y, saturation, brightness;
    };
    for (Case c : { Case { 0, 0, 0, 1 }, Case { 264, 160, 1, 0 }, Case { 132, 40, 0.5, 0.75 }, Case { 400, -3, 1, 1 } }) {
        SCOPED_TRACE(c.x);
        emit(*target, ev::Tap { c.x, c.y });
        settle();
        EXPECT_EQ(saturation.get_untracked(), c.saturation);
        EXPECT_EQ(brightness.get_untracked(), c.brightness);
    }
    EXPECT_EQ(hue.get_untracked(), 30) << "the field leaves the hue alone";
}

TEST_F(ColorPieces, TheFieldAndStripRedrawFromTheirSignals)
{
    // The window lays out its first child: both go in one column.
    RNode both = build(zub_pieces::containers::column(shade_field(hue, saturation, brightness), hue_strip(hue)));
    lay_out();
    RNode field = children(both).at(0);
    RNode strip = children(both).at(1);
    RNode shade_canvas = *canvas_under(field);
    std::vector<zub_spec::DrawOp> ops = drawn(shade_canvas);
    // Save, clip, hue, white, black, halo, ring, restore.
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(std::get<draw::Fill>(ops[2].op).paint, zub_spec::Paint(zub_geometry::Color::hsv(30, 1, 1)));
    const auto& ring = std::get<draw::Stroke>(ops[6].op);
    EXPECT_EQ(shape_rect(ring.shape), (Rect { 0.4 * 264 - 7, 0.4 * 160 - 7, 14, 14 }));
    std::size_t before = view(shade_canvas).replays;
    hue.set(200);
    settle();
    EXPECT_GT(view(shade_canvas).replays, before) << "the field follows the hue";
    ops = drawn(*canvas_under(strip));
    ASSERT_EQ(ops.size(), 3u);
    const auto& spectrum = std::get<zub_spec::LinearGradient>(std::get<draw::Fill>(ops[0].op).paint);
    ASSERT_EQ(spectrum.stops.size(), 7u);
    EXPECT_EQ(spectrum.stops[2], (zub_spec::GradientStop { 2 / 6.0, zub_geometry::Color::hsv(120, 1, 1) }));
    EXPECT_DOUBLE_EQ(fill_rect(ops[1]).x, 264 * 200 / 360.0 - 4) << "the thumb stands at the hue";
}

TEST_F(ColorPieces, APresetChipSetsTheColourItShows)
{
    struct Case {
        zub_geometry::Color chip;
        bool with_alpha;
        double hue, saturation, brightness, alpha;
        const char* why;
    };
    const std::vector<Case> cases = {
        { { 0.5, 0.5, 0.5, 1 }, false, 0, 0, 0.5, 0.8, "grey: no hue, alpha unchanged" },
        { { 0, 0, 1, 1 }, false, 240, 1, 1, 0.8, "blue" },
        { { 1, 0, 1, 1 }, false, 300, 1, 1, 0.8, "magenta" },
        { { 1, 0, 0, 0.5 }, true, 0, 1, 1, 0.5, "alpha too when asked" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode row = build(preset_row({ c.chip }, hue, saturation, brightness, alpha, c.with_alpha));
        auto target = gesture_node(row);
        ASSERT_TRUE(target);
        emit(*target, ev::Tap { 3, 3 });
        settle();
        EXPECT_EQ(hue.get_untracked(), c.hue);
        EXPECT_EQ(saturation.get_untracked(), c.saturation);
        EXPECT_EQ(brightness.get_untracked(), c.brightness);
        EXPECT_EQ(alpha.get_untracked(), c.alpha);
    }
    EXPECT_EQ(to_hsv({ 0, 1, 0, 1 }), (Hsv { 120, 1, 1 }));
    EXPECT_EQ(to_hsv({ 1, 0, 0.5, 1 }), (Hsv { 330, 1, 1 })) << "a negative red sector wraps round";
}

TEST_F(ColorPieces, ATransparentChipDrawsTheCheckerboardFirst)
{
    RNode row = build(preset_row({ { 1, 0, 0, 0.5 }, { 0, 0, 1, 1 } }, hue, saturation, brightness, alpha, false));
    lay_out();
    std::vector<RNode> chips;
    std::function<void(RNode)> collect = [&](RNode n) {
        if (kind(n) == "zub.canvas")
            chips.push_back(n);
        for (RNode c : children(n))
            collect(c);
    };
    collect(row);
    ASSERT_EQ(chips.size(), 2u);
    std::vector<zub_spec::DrawOp> clear = drawn(chips[0]);
    // The light background, 12 dark cells of the 5 × 5 grid, the fill and the outline.
    ASSERT_EQ(clear.size(), 1u + 12u + 2u);
    EXPECT_EQ(fill_rect(clear[0]), (Rect { 0, 0, 26, 26 }));
    EXPECT_EQ(fill_rect(clear[5]), (Rect { 24, 6, 2, 6 })) << "the last column is 2 points wide";
    EXPECT_EQ(fill_rect(clear[12]), (Rect { 18, 24, 6, 2 })) << "the last row is 2 points high";
    EXPECT_EQ(std::get<draw::Fill>(clear[13].op).paint, zub_spec::Paint(zub_geometry::Color { 1, 0, 0, 0.5 }));
    std::vector<zub_spec::DrawOp> opaque = drawn(chips[1]);
    ASSERT_EQ(opaque.size(), 2u) << "an opaque chip: its fill and its outline";
    const auto& outline = std::get<draw::Stroke>(opaque[1].op);
    EXPECT_EQ(shape_rect(outline.shape), (Rect { 0.5, 0.5, 25, 25 }));
    EXPECT_EQ(outline.style.width, 1);
}

TEST_F(ColorPieces, TheDrawingHelpers)
{
    Draw board;
    checkerboard(board, 26, 26);
    ASSERT_EQ(board.ops().size(), 13u);
    EXPECT_EQ(fill_rect(board.ops()[1]), (Rect { 6, 0, 6, 6 })) << "the top-left cell is light";
    EXPECT_EQ(fill_rect(board.ops().back()), (Rect { 18, 24, 6, 2 })) << "the last row is 2 points high";
    Draw none;
    checkerboard(none, 0, 10);
    EXPECT_EQ(none.ops().size(), 1u) << "no cells without columns";

    struct Thumb {
        double fraction, width, left;
    };
    for (Thumb t : { Thumb { 0, 264, 0 }, Thumb { 1, 264, 256 }, Thumb { 0.5, 264, 128 }, Thumb { -2, 264, 0 }, Thumb { 0, 6, -1 },
                     Thumb { 1, 6, -1 } }) {
        SCOPED_TRACE(t.fraction);
        Draw d;
        slider_thumb(d, t.fraction, t.width, 20);
        ASSERT_EQ(d.ops().size(), 2u);
        EXPECT_EQ(fill_rect(d.ops()[0]), (Rect { t.left, 0, 8, 20 }));
        EXPECT_EQ(shape_rect(std::get<draw::Stroke>(d.ops()[1].op).shape), (Rect { t.left + 0.5, 0.5, 7, 19 }));
    }

    Draw ring;
    marker(ring, 50, 40, 7);
    ASSERT_EQ(ring.ops().size(), 2u);
    const auto& halo = std::get<draw::Stroke>(ring.ops()[0].op);
    EXPECT_EQ(shape_rect(halo.shape), (Rect { 42, 32, 16, 16 }));
    EXPECT_EQ(halo.style.width, 3);
    EXPECT_EQ(halo.paint, zub_spec::Paint(zub_geometry::Color { 0, 0, 0, 0.45 }));
    EXPECT_EQ(shape_rect(std::get<draw::Stroke>(ring.ops()[1].op).shape), (Rect { 43, 33, 14, 14 }));
}

TEST_F(ColorPieces, FifteenDefaultPresets)
{
    std::vector<zub_geometry::Color> presets = default_presets();
    ASSERT_EQ(presets.size(), 15u);
    EXPECT_EQ(presets.front(), zub_geometry::Color::hsv(0, 0.78, 0.92));
    EXPECT_EQ(presets[11], zub_geometry::Color::hsv(330, 0.78, 0.92));
    EXPECT_EQ(presets[12], (zub_geometry::Color { 1, 1, 1, 1 }));
    EXPECT_EQ(presets[13], (zub_geometry::Color { 0.6, 0.6, 0.62, 1 }));
    EXPECT_EQ(presets.back(), (zub_geometry::Color { 0, 0, 0, 1 }));
}

TEST_F(ColorPieces, SupportIsNeverUnavailable)
{
    using zub_spec::Support;
    struct Case {
        Support toolkit, reported;
    };
    for (Case c : { Case { Support::Native, Support::Native }, Case { Support::Emulated, Support::Emulated },
                    Case { Support::Unsupported, Support::Emulated } }) {
        kit->set_capability(zub_spec::Cap::ColorPicker, c.toolkit);
        EXPECT_EQ(support(), c.reported);
    }
}

TEST_F(ColorPieces, TheToolkitsPickerReportsAChosenColourOnce)
{
    RNode well = build(color_well(hue, saturation, brightness, alpha).title("Tint").with_alpha());
    settle();
    EXPECT_EQ(kind(well), props::COLOR_KIND);
    zub_geometry::Color start = zub_geometry::Color::hsva(30, 0.4, 0.6, 0.8);
    EXPECT_EQ(props_of<props::ColorProps>(well), (props::ColorProps { "Tint", start.r, start.g, start.b, 0.8, true }));
    int reports = 0;
    scope.enter([&] {
        zub_reactive::watch([h = hue, s = saturation, b = brightness, a = alpha] { return std::vector { h.get(), s.get(), b.get(), a.get() }; },
                            [&reports](const std::vector<double>&, const std::vector<double>&) { ++reports; });
    });

    emit(well, ev::Custom { "0 0 1 0.5", ev::COLOR_PICKER_VALUE, 0 });
    settle();
    EXPECT_EQ(reports, 1) << "one choice, one change of the four signals";
    EXPECT_EQ(hue.get_untracked(), 240);
    EXPECT_EQ(saturation.get_untracked(), 1);
    EXPECT_EQ(brightness.get_untracked(), 1);
    EXPECT_EQ(alpha.get_untracked(), 0.5);

    emit(well, ev::Custom { "not a colour", ev::COLOR_PICKER_VALUE, 0 });
    emit(well, ev::Custom { "1 0 0 1", ev::STEPPER_VALUE, 0 });
    settle();
    EXPECT_EQ(hue.get_untracked(), 240) << "other reports are ignored";

    std::size_t before = patches<zub_geometry::Color>(well).size();
    hue.set(120);
    settle();
    ASSERT_EQ(patches<zub_geometry::Color>(well).size(), before + 1);
    EXPECT_EQ(patches<zub_geometry::Color>(well).back(), zub_geometry::Color::hsva(120, 1, 1, 0.5)) << "the program's change is shown";
}
