// Toggles, sliders, progress bars, dividers and spacers.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/progress.hpp>
#include <zub_pieces/leaves/toggle.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::leaves;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

class Inputs : public PiecesTest {
protected:
    zub_core::build::Flex flex_of(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(node)->flex; });
    }
    std::optional<zub_geometry::Rect> frame(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node); });
    }
};

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

} // namespace

TEST_F(Inputs, AToggleSendsOnePatchPerFlip)
{
    auto on = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode node = build(toggle(on));
    settle();
    EXPECT_EQ(kind(node), "zub.toggle");
    EXPECT_EQ(props_of<props::ToggleProps>(node), (props::ToggleProps { false, true }));
    EXPECT_TRUE(view(node).patches.empty());

    emit(node, ev::Toggled { true });
    EXPECT_TRUE(on.get_untracked());
    EXPECT_EQ(patches<props::TogglePatch>(node), std::vector { props::TogglePatch { props::TogglePatch::On { true } } })
        << "the flip comes back once, as the state the switch shows";
    emit(node, ev::Toggled { false });
    EXPECT_EQ(patches<props::TogglePatch>(node).size(), 2u);
    on.set(false);
    settle();
    EXPECT_EQ(patches<props::TogglePatch>(node).size(), 2u) << "setting the value it has sends nothing";
    emit(node, ev::ValueChanged { 1 });
    emit(node, ev::Pressed {});
    EXPECT_FALSE(on.get_untracked()) << "other events are ignored";

    auto enabled = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode disabled = build(toggle(on).enabled([enabled] { return enabled.get(); }));
    settle();
    EXPECT_FALSE(props_of<props::ToggleProps>(disabled).enabled);
    EXPECT_EQ(patches<props::TogglePatch>(disabled), std::vector { props::TogglePatch { props::TogglePatch::Enabled { false } } });
}

TEST_F(Inputs, SliderSnapping)
{
    struct Case {
        double min, max;
        std::optional<double> step;
        double reported;
        std::optional<double> stored;
        const char* why;
    };
    std::vector<Case> cases = {
        { 0, 10, 2.5, 3.7, 2.5, "1.48 steps round to 1" },
        { 0, 10, 2.5, 3.75, 5, "half a step rounds away from zero" },
        { 0, 10, 2.5, 6.2, 5, "" },
        { 0, 10, 2.5, 11.4, 10, "12.5 is kept within the range" },
        { 0, 10, 2.5, -3.75, 0, "below the range" },
        { -10, 0, 2.5, -3.75, -2.5, "halves away from zero from min: k = 2.5 rounds to 3" },
        { 0, 10, 2.5, INF, 10, "" },
        { 0, 1, std::nullopt, 0.37, 0.37, "no step: as reported" },
        { 0, 1, std::nullopt, 11, 11, "no step: not limited either" },
        { 0, 10, 0, 3.7, 3.7, "a step of 0 is no step" },
        { 0, 10, -1, 3.7, 3.7, "nor is a negative one" },
        { 10, 0, 2.5, 3.7, 3.7, "min above max: stored as reported" },
        { NaN, 10, 2.5, 3.7, 3.7, "a bound that is not a number" },
        { 0, INF, 2.5, 3.7, 3.7, "an infinite bound" },
        { 0, 10, NaN, 3.7, 3.7, "a step that is not a number" },
        { 0, 10, 2.5, NaN, std::nullopt, "a NaN report is ignored" },
        { 0, 1, std::nullopt, NaN, std::nullopt, "also without a step" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(slider_value(c.reported, c.min, c.max, c.step), c.stored) << c.reported;
    }
}

TEST_F(Inputs, ASliderStoresEveryReportAndSendsBackWhatItSnapped)
{
    auto value = scope.enter([] { return zub_reactive::Signal<double>::create(0); });
    RNode node = build(slider(value, 0, 10).step(2.5));
    settle();
    EXPECT_EQ(props_of<props::SliderProps>(node), (props::SliderProps { 0, 0, 10, 2.5, true }));
    EXPECT_TRUE(flex_of(node).grows_horizontally);

    emit(node, ev::ValueChanged { 3.7 });
    EXPECT_EQ(value.get_untracked(), 2.5);
    emit(node, ev::ValueCommitted { 3.7 });
    EXPECT_EQ(value.get_untracked(), 2.5);
    EXPECT_EQ(patches<props::SliderPatch>(node), std::vector { props::SliderPatch { props::SliderPatch::Value { 2.5 } } })
        << "the snapped value goes back to the slider once";
    emit(node, ev::ValueChanged { NaN });
    EXPECT_EQ(value.get_untracked(), 2.5);

    // A reversed range still stores what the slider reports.
    auto reversed = scope.enter([] { return zub_reactive::Signal<double>::create(5); });
    RNode upside = build(slider(reversed, 10, 0).step(2.5));
    emit(upside, ev::ValueChanged { 3.7 });
    EXPECT_EQ(reversed.get_untracked(), 3.7);
}

TEST_F(Inputs, ProgressBarsAndSpinners)
{
    RNode full = build(progress(1.7));
    RNode empty = build(progress(-0.2));
    RNode stopped = build(Progress().animating(false));
    RNode spinning = build(spinner().large());
    EXPECT_EQ(props_of<props::ProgressProps>(full).value, 1.0);
    EXPECT_EQ(props_of<props::ProgressProps>(empty).value, 0.0);
    EXPECT_TRUE(flex_of(full).grows_horizontally);
    EXPECT_EQ(props_of<props::ProgressProps>(stopped), (props::ProgressProps { std::nullopt, false, false }));
    EXPECT_FALSE(flex_of(stopped).grows_horizontally);
    EXPECT_EQ(props_of<props::ProgressProps>(spinning), (props::ProgressProps { std::nullopt, true, true }));

    auto fraction = scope.enter([] { return zub_reactive::Signal<double>::create(0.25); });
    auto turning = scope.enter([] { return zub_reactive::Signal<bool>::create(true); });
    RNode bar = build(progress(fraction).animating(turning));
    RNode spin = build(Progress().animating(turning));
    settle();
    EXPECT_TRUE(view(bar).patches.empty());
    EXPECT_TRUE(view(spin).patches.empty()) << "seeded: nothing until a change";
    fraction.set(3);
    turning.set(false);
    settle();
    EXPECT_EQ(patches<props::ProgressPatch>(bar), std::vector { props::ProgressPatch { props::ProgressPatch::Value { 1 } } })
        << "a bar ignores animating and sends its value limited";
    EXPECT_EQ(patches<props::ProgressPatch>(spin), std::vector { props::ProgressPatch { props::ProgressPatch::Animating { false } } });
    fraction.set(2);
    settle();
    EXPECT_EQ(patches<props::ProgressPatch>(bar).size(), 1u) << "still 1 once limited";
    fraction.set(NaN);
    settle();
    fraction.set(NaN);
    settle();
    EXPECT_EQ(patches<props::ProgressPatch>(bar).size(), 3u) << "a NaN never equals the last value";
}

TEST_F(Inputs, DividersAndSpacers)
{
    RNode line = build(divider());
    RNode upright = build(Divider::vertical());
    EXPECT_EQ(props_of<props::DividerProps>(line), props::DividerProps { false });
    EXPECT_EQ(props_of<props::DividerProps>(upright), props::DividerProps { true });
    EXPECT_TRUE(flex_of(line).grows_horizontally);
    EXPECT_TRUE(flex_of(upright).grows_vertically);

    // A vertical divider measures as the horizontal line would, turned.
    kit->set_measure([](const MockView& v, zub_spec::Proposal p) {
        if (v.kind == "zub.divider")
            return zub_geometry::Size { p.width.value_or(0), p.height ? 101.0 : 1.0 };
        return zub_geometry::Size { 30, 10 };
    });
    zub_geometry::Size turned = zub_core::tree::with_tree([&](TreeOps& t) {
        return zub_core::layout::measure_node(static_cast<Tree&>(t), upright, zub_spec::Proposal { std::nullopt, 40 });
    });
    EXPECT_EQ(turned, (zub_geometry::Size { 1, 40 }));

}

TEST_F(Inputs, SpacersShareTheFreeLengthAlongTheirStack)
{
    using namespace zub_pieces::containers;
    kit->set_natural_size("zub.label", { 30, 10 });
    RNode r = build(row(spacer(), label("mid"), spacer()));
    zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    ASSERT_EQ(frame(r)->width, 800);
    std::vector<RNode> kids = children(r);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_TRUE(flex_of(kids[0]).spacer);
    EXPECT_EQ(frame(kids[0])->width, 385);
    EXPECT_EQ(frame(kids[1])->x, 385);
    EXPECT_EQ(frame(kids[2])->width, 385);
    EXPECT_EQ(kind(kids[0]), "zub.layout");
}
