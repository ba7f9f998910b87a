#include <gtest/gtest.h>

#include <map>

#include <zub_core/ambient/ambient.hpp>
#include <zub_pieces/inspector/inspector.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/split/split.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include "pieces_support.hpp"

namespace {

using namespace zub_pieces::split;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_pieces::leaves::label;
using zub_spec::Cap;
using zub_spec::Support;
namespace props = zub_spec::props;
using pieces_support::RNode;
using pieces_support::TreeOps;

// Records where a layout places each child; children measure 50 × 10.
class PlacingOps final : public zub_core::layout::LayoutOps {
public:
    Size measure_child(RNode, zub_spec::Proposal) override { return { 50, 10 }; }
    void place_child(RNode child, Rect r) override { placed[child] = r; }
    void place_child_native(RNode child, Rect r) override { placed[child] = r; }
    zub_core::layout::Flex flex_of(RNode) override { return {}; }
    std::vector<RNode> children_of(RNode) override { return {}; }
    Size measure_leaf(zub_spec::Proposal) override { return {}; }
    std::optional<double> baseline_of(RNode, Size) override { return std::nullopt; }
    void set_scroll_content(Size) override {}
    double scroll_bar_inset(bool) override { return 0; }
    std::map<RNode, Rect> placed;
};

const RNode A { 1, 1 }, B { 2, 1 }, C { 3, 1 };

TEST(ComposedSplitLayout, PanesShareTheLengthLessTheDivider)
{
    struct Case {
        const char* why;
        double w, h, share, min;
        SplitAxis axis;
        Rect first, divider, second;
    };
    const auto side = SplitAxis::SideBySide;
    const std::vector<Case> cases = {
        { "halves", 409, 100, 0.5, 0, side, { 0, 0, 200, 100 }, { 200, 0, 9, 100 }, { 209, 0, 200, 100 } },
        { "limited to 0.25", 409, 100, 0.1, 100, side, { 0, 0, 100, 100 }, { 100, 0, 9, 100 }, { 109, 0, 300, 100 } },
        { "limits do not fit", 409, 100, 0.1, 250, side, { 0, 0, 40, 100 }, { 40, 0, 9, 100 }, { 49, 0, 360, 100 } },
        { "too short for panes", 5, 100, 0.5, 0, side, { 0, 0, 0, 100 }, { 0, 0, 9, 100 }, { 9, 0, 0, 100 } },
        { "stacked", 100, 209, 0.25, 0, SplitAxis::Stacked, { 0, 0, 100, 50 }, { 0, 50, 100, 9 }, { 0, 59, 100, 150 } },
        { "share above 1", 409, 100, 7, 0, side, { 0, 0, 400, 100 }, { 400, 0, 9, 100 }, { 409, 0, 0, 100 } },
        { "share not a number", 409, 100, std::nan(""), 0, side, { 0, 0, 200, 100 }, { 200, 0, 9, 100 }, { 209, 0, 200, 100 } },
    };
    for (const Case& c : cases) {
        auto state = std::make_shared<ComposedState>(ComposedState { c.share, c.min, 0, c.axis });
        ComposedLayout layout(state);
        PlacingOps ops;
        layout.place(ops, { A, B, C }, { 0, 0, c.w, c.h });
        EXPECT_EQ(ops.placed[A], c.first) << c.why;
        EXPECT_EQ(ops.placed[B], c.divider) << c.why;
        EXPECT_EQ(ops.placed[C], c.second) << c.why;
        EXPECT_EQ(state->extent, c.axis == side ? c.w : c.h) << c.why;
    }
    ComposedLayout layout(std::make_shared<ComposedState>());
    PlacingOps ops;
    EXPECT_EQ(layout.measure(ops, {}, { std::nullopt, std::nullopt }), (Size { 480, 640 }));
    EXPECT_EQ(layout.measure(ops, {}, { 300, std::nullopt }), (Size { 300, 640 }));
}

TEST(ClampShare, KeepsBothPanesAtTheirMinimum)
{
    EXPECT_DOUBLE_EQ(clamp_share(0.1, 400, 100), 0.25);
    EXPECT_DOUBLE_EQ(clamp_share(0.9, 400, 100), 0.75);
    EXPECT_DOUBLE_EQ(clamp_share(0.1, 400, 200), 0.1) << "2 × min is not below the total";
    EXPECT_DOUBLE_EQ(clamp_share(-1, 0, 0), 0);
    EXPECT_DOUBLE_EQ(clamp_share(std::nan(""), 400, 100), 0.5);
}

class SplitPiece : public pieces_support::PieceTest {
protected:
    // How often the share signal was written.
    int watch_writes(zub_reactive::Signal<double> share)
    {
        writes = 0;
        scope.enter([&] { zub_reactive::Effect::create([this, share] { (void)share.get(); ++writes; }); });
        return writes;
    }
    int writes = 0;
};

TEST_F(SplitPiece, ComposedDividerDragsTheShareWithinItsLimits)
{
    kit->set_capability(Cap::Split, Support::Unsupported);
    auto share = scope.enter([] { return zub_reactive::Signal<double>::create(0.5); });
    // The root is 800 wide: avail 791, and min 197.75 limits the share to [0.25, 0.75].
    RNode node = build(Split(label("a"), label("b")).share(zub_reactive::AnyBinding<double>::create(share)).min(197.75));
    ASSERT_EQ(children(node).size(), 3u);
    RNode divider = children(node)[1];
    EXPECT_EQ(kind(divider), "zub.canvas");
    layout();
    watch_writes(share);

    using zub_spec::events::Drag;
    emit(divider, Drag { 0, 0, 0, 0, zub_spec::Phase::Began });
    emit(divider, Drag { 0, 0, 79.1, 0, zub_spec::Phase::Changed });
    settle();
    EXPECT_NEAR(share.get_untracked(), 0.6, 1e-9);
    EXPECT_EQ(writes, 2);
    emit(divider, Drag { 0, 0, 79.1, 0, zub_spec::Phase::Ended });
    settle();
    EXPECT_EQ(writes, 2) << "releasing where the divider already is writes nothing";

    share.set(0.1);
    settle();
    emit(divider, Drag { 0, 0, 0, 0, zub_spec::Phase::Began });
    emit(divider, Drag { 0, 0, 0, 0, zub_spec::Phase::Changed });
    settle();
    EXPECT_DOUBLE_EQ(share.get_untracked(), 0.25) << "a drag from outside the limits snaps in at its first move";

    // The application's share is laid out; the bound value itself is left as written.
    share.set(0.5);
    settle();
    layout();
    auto frame = [&](RNode n) { return *zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(n); }); };
    EXPECT_EQ(frame(children(node)[0]).width, 396);
    EXPECT_EQ(frame(divider).x, 396);
}

TEST_F(SplitPiece, ComposedDividerFollowsAComputedAxis)
{
    kit->set_capability(Cap::Split, Support::Unsupported);
    auto axis = scope.enter([] { return zub_reactive::Signal<SplitAxis>::create(SplitAxis::SideBySide); });
    RNode node = build(Split(label("a"), label("b")).axis([axis] { return axis.get(); }));
    layout();
    RNode divider = children(node)[1];
    using Standard = zub_spec::Cursor::Standard;
    EXPECT_EQ(view(divider).cursor, (zub_spec::Cursor { Standard::ColumnResize }));
    auto line = [&] {
        EXPECT_TRUE(view(divider).display_list);
        return std::get<zub_spec::shape::Rect>(std::get<zub_spec::draw::Fill>(view(divider).display_list->at(0).op).shape.form).rect;
    };
    EXPECT_EQ(line(), (Rect { 4, 0, 1, 600 }));

    axis.set(SplitAxis::Stacked);
    settle();
    layout();
    settle();
    EXPECT_EQ(view(divider).cursor, (zub_spec::Cursor { Standard::RowResize }));
    EXPECT_EQ(line(), (Rect { 0, 4, 800, 1 }));
    EXPECT_EQ(zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(divider); })->y, 296);
}

TEST_F(SplitPiece, NativeSplitEchoesNothingBack)
{
    auto share = scope.enter([] { return zub_reactive::Signal<double>::create(0.4); });
    RNode node = build(Split(label("a"), label("b")).share(zub_reactive::AnyBinding<double>::create(share)).min(50));
    EXPECT_EQ(kind(node), "zub.split");
    EXPECT_EQ(props_of<props::SplitProps>(node), (props::SplitProps { 0.4, 50, SplitAxis::SideBySide }));
    ASSERT_EQ(children(node).size(), 2u);
    EXPECT_EQ(props_of<props::SplitPaneProps>(children(node)[0]).second, false);
    EXPECT_EQ(props_of<props::SplitPaneProps>(children(node)[1]).second, true);
    watch_writes(share);

    share.set(0.3000001);
    settle();
    ASSERT_EQ(patches<props::SplitPatch>(node).size(), 1u);
    // The divider reports 0.3: within 1e-6 of the binding, so nothing is written.
    emit(node, zub_spec::events::ValueChanged { 0.3 });
    settle();
    EXPECT_EQ(writes, 2);
    // The application writes what the divider reported: no patch goes back.
    share.set(0.3);
    settle();
    EXPECT_EQ(patches<props::SplitPatch>(node).size(), 1u);
    // A real move of the divider reaches the binding, clamped.
    emit(node, zub_spec::events::ValueChanged { 1.5 });
    settle();
    EXPECT_DOUBLE_EQ(share.get_untracked(), 1.0);
    EXPECT_EQ(patches<props::SplitPatch>(node).size(), 1u);
}

TEST_F(SplitPiece, NativeAxisAndDefaultShare)
{
    auto axis = scope.enter([] { return zub_reactive::Signal<SplitAxis>::create(SplitAxis::SideBySide); });
    RNode node = build(Split(label("a"), label("b")).axis([axis] { return axis.get(); }));
    EXPECT_EQ(props_of<props::SplitProps>(node).fraction, 0.5) << "without a binding the split starts at 0.5";
    axis.set(SplitAxis::Stacked);
    settle();
    EXPECT_EQ(patches<props::SplitPatch>(node),
              (std::vector<props::SplitPatch> { { props::SplitPatch::Axis { SplitAxis::Stacked } } }));
    // A pane's size report lays the pane out to that size.
    RNode pane = children(node)[0];
    emit(pane, zub_spec::events::Resized { 300, 200 });
    settle();
    EXPECT_EQ(zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(pane); })->size(), (Size { 300, 200 }));
}

// ---- Inspector panes

TEST(InspectorSplitLayout, PanelWidthIsLimitedByTheBounds)
{
    struct Case {
        const char* why;
        double w, width;
        bool open;
        Rect content, panel;
    };
    const std::vector<Case> cases = {
        { "as configured", 800, 280, true, { 0, 0, 520, 50 }, { 520, 0, 280, 50 } },
        { "at most 0.4 of the width", 600, 280, true, { 0, 0, 360, 50 }, { 360, 0, 240, 50 } },
        { "at least 320 in wide bounds", 1200, 200, true, { 0, 0, 880, 50 }, { 880, 0, 320, 50 } },
        { "closed", 800, 280, false, { 0, 0, 800, 50 }, { 800, 0, 0, 50 } },
    };
    for (const Case& c : cases) {
        zub_pieces::inspector::SplitLayout layout(std::make_shared<const bool>(c.open), c.width);
        PlacingOps ops;
        layout.place(ops, { A, B, C }, { 0, 0, c.w, 50 });
        EXPECT_EQ(ops.placed[A], c.content) << c.why;
        EXPECT_EQ(ops.placed[B], c.panel) << c.why;
        EXPECT_EQ(ops.placed[C], (Rect { 0, 0, 50, 10 })) << c.why << ": a further child sits at its measured size";
    }
    zub_pieces::inspector::SplitLayout layout(std::make_shared<const bool>(true), 280);
    PlacingOps ops;
    EXPECT_EQ(layout.measure(ops, { A }, { 100, std::nullopt }), (Size { 100, 10 }));
    EXPECT_EQ(layout.measure(ops, {}, { std::nullopt, std::nullopt }), (Size { 0, 0 }));
}

class InspectorPanes : public pieces_support::PieceTest { };

TEST_F(InspectorPanes, ACompactWindowIsNarrowerThan600)
{
    EXPECT_FALSE(zub_pieces::inspector::compact(root)) << "no size class yet";
    zub_core::ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(599, 800));
    EXPECT_TRUE(zub_pieces::inspector::compact(root));
    zub_core::ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(600, 800));
    EXPECT_FALSE(zub_pieces::inspector::compact(root));
}

TEST_F(InspectorPanes, APaneKeepsItsSideAndItsReportedSize)
{
    auto sizes = std::make_shared<std::map<RNode, Size>>();
    RNode panel = zub_pieces::inspector::pane(root, true, sizes);
    RNode content = zub_pieces::inspector::pane(root, false, sizes);
    EXPECT_EQ(kind(panel), "zub.inspector_pane");
    EXPECT_TRUE(props_of<props::InspectorPaneProps>(panel).inspector);
    EXPECT_FALSE(props_of<props::InspectorPaneProps>(content).inspector);
    emit(panel, zub_spec::events::Resized { 280, 500 });
    settle();
    EXPECT_EQ((*sizes)[panel], (Size { 280, 500 }));
    // The engine's inspector layout keeps the width the pane reported.
    zub_core::layout::InspectorLayout layout(sizes, std::make_shared<bool>(true), 200);
    PlacingOps ops;
    layout.place(ops, { content, panel }, { 0, 0, 800, 500 });
    EXPECT_EQ(ops.placed[panel].width, 280);
}

} // namespace
