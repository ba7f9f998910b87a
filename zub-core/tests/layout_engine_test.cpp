// The layout engine: cache keys and the measure cache, frames and their
// quarter-point rule, origins, mirroring, invalidation and baselines.

#include "tree_support.hpp"

#include <cmath>
#include <limits>
#include <thread>

#include <zub_core/anim/anim.hpp>
#include <zub_core/layout/engine.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_reactive/flush.hpp>

using namespace tree_support;
using namespace zub_core::layout;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

constexpr std::uint64_t ABSENT = std::numeric_limits<std::uint64_t>::max();

TEST(CacheKey, TenthsOfAPointRoundedAwayFromZeroAndNeverNegative)
{
    struct Case {
        std::optional<double> dimension;
        std::uint64_t key;
        const char* why;
    };
    const Case cases[] = {
        { 100.0, 1000, "a whole number" },
        { 100.04, 1000, "below the half rounds down" },
        { 100.05, 1001, "1000.5 rounds away from zero" },
        { 0.0, 0, "zero is a real proposal" },
        { std::nullopt, ABSENT, "absent is unconstrained, not zero" },
        { -5.0, 0, "negative sizes share the key of zero" },
        { std::nan(""), 0, "not a number becomes zero" },
        { 1e300, ABSENT, "huge values saturate" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache_key(c.dimension), c.key) << c.why;
}

class LayoutEngine : public TreeFixture {
protected:
    // A layout-only node whose layout counts its measure calls.
    std::pair<RNode, std::shared_ptr<AtRects>> counted(RNode parent)
    {
        auto layout = std::make_shared<AtRects>();
        layout->answer = { 10, 10 };
        return { group(parent, layout), layout };
    }

    Size measure(RNode node, Proposal p)
    {
        return with([&](Tree& t) { return measure_node(t, node, p); });
    }

    void relayout()
    {
        with([](Tree& t) {
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
    }
};

TEST_F(LayoutEngine, ProposalsWithEqualKeysShareOneMeasurement)
{
    auto [node, layout] = counted(root);
    measure(node, { 100.0, std::nullopt });
    measure(node, { 100.04, std::nullopt });
    EXPECT_EQ(*layout->measures, 1);
    measure(node, { 100.05, std::nullopt });
    measure(node, { 0.0, std::nullopt });
    measure(node, { -3.0, std::nullopt }); // shares the key of 0
    EXPECT_EQ(*layout->measures, 3);
}

TEST_F(LayoutEngine, AFifthProposalStartsANewCacheGeneration)
{
    auto [node, layout] = counted(root);
    for (double w : { 1.0, 2.0, 3.0, 4.0 })
        measure(node, { w, std::nullopt });
    measure(node, { 1.0, std::nullopt });
    EXPECT_EQ(*layout->measures, 4);
    measure(node, { 5.0, std::nullopt }); // empties the cache
    measure(node, { 1.0, std::nullopt }); // so the first proposal runs again
    EXPECT_EQ(*layout->measures, 6);
}

TEST_F(LayoutEngine, StaleKeysMeasureZeroAndAreSkippedEverywhere)
{
    RNode l = label(root);
    kit->set_natural_size("zub.label", { 40, 12 });
    with([&](Tree& t) { t.remove_subtree(l); });
    with([&](Tree& t) {
        EXPECT_EQ(measure_node(t, l, { 100, 100 }), (Size { 0, 0 }));
        EXPECT_FALSE(baseline_of(t, l, { 40, 12 }));
        place_node(t, l, { 0, 0, 40, 12 }, false, 0, 0);
        EngineCx cx(t, root, 0, 0, 800, 600);
        EXPECT_EQ(cx.flex_of(l), Flex {});
        EXPECT_TRUE(cx.children_of(l).empty());
        EngineCx stale(t, l, 0, 0, 0, 0);
        EXPECT_EQ(stale.measure_leaf({ 10, 10 }), (Size { 0, 0 }));
        // A layout root whose node is gone is measured and placed as a no-op.
        t.add_extra_layout_root(l, 300, 200);
        t.layout_if_needed();
        EXPECT_FALSE(t.node_frame(l));
    });
    EXPECT_EQ(kit->count("measure"), 0u);
    EXPECT_EQ(kit->count("set_frame"), 0u);
}

TEST_F(LayoutEngine, FramesAreSentOnlyForMovesOfMoreThanAQuarterPoint)
{
    auto place = std::make_shared<AtRects>();
    RNode box = container(root, place);
    RNode l = label(box);
    (*place->rects)[l] = { 10, 10, 50, 20 };
    layout();
    MockView& v = view_of(l);
    ASSERT_EQ(v.frame_sets, 1u);
    EXPECT_EQ(v.frame, (Rect { 10, 10, 50, 20 }));

    struct Step {
        Rect rect;
        std::size_t sets;
        const char* why;
    };
    const Step steps[] = {
        { { 10.25, 10, 50, 20 }, 1, "exactly a quarter point: nothing sent" },
        { { 10.51, 10, 50, 20 }, 2, "0.26 from the recorded frame" },
        { { 10.71, 10, 50, 20 }, 2, "0.2 more" },
        { { 10.91, 10, 50, 20 }, 2, "0.2 more: compared with the last placement, not the last one sent" },
        { { 11.11, 10, 50, 20 }, 2, "and again" },
        { { 11.11, 10, 50, 20.3 }, 3, "a size change counts as well" },
        { { 11.11, 10, 50, std::nan("") }, 4, "not a number always counts as moved" },
    };
    for (const Step& s : steps) {
        (*place->rects)[l] = s.rect;
        relayout();
        EXPECT_EQ(v.frame_sets, s.sets) << s.why;
    }
}

TEST_F(LayoutEngine, TheRootFillsItsWindowAndIsNeverFramed)
{
    RNode l = label(root);
    kit->set_natural_size("zub.label", { 40, 12 });
    layout();
    with([&](Tree& t) {
        EXPECT_EQ(t.node_frame(root), (Rect { 0, 0, 800, 600 }));
        t.set_window_size(1024, 768);
        t.layout_if_needed();
        EXPECT_EQ(t.node_frame(root), (Rect { 0, 0, 1024, 768 }));
    });
    EXPECT_EQ(view_of(root).frame_sets, 0u);
    EXPECT_EQ(view_of(l).frame, (Rect { 0, 0, 40, 12 }));
}

TEST_F(LayoutEngine, ALayoutOnlyNodePassesItsOffsetDownAndANativeNodeStartsAtZero)
{
    auto outer_place = std::make_shared<AtRects>();
    RNode box = container(root, outer_place);
    auto inner_place = std::make_shared<AtRects>();
    RNode g = group(box, inner_place);
    RNode in_group = label(g);
    auto native_place = std::make_shared<AtRects>();
    RNode native_box = container(box, native_place);
    RNode in_native = label(native_box);
    (*outer_place->rects)[g] = { 10, 20, 100, 100 };
    (*outer_place->rects)[native_box] = { 10, 20, 100, 100 };
    (*inner_place->rects)[in_group] = { 1, 2, 30, 10 };
    (*native_place->rects)[in_native] = { 1, 2, 30, 10 };
    layout();
    EXPECT_EQ(view_of(in_group).frame, (Rect { 11, 22, 30, 10 }));
    EXPECT_EQ(view_of(in_native).frame, (Rect { 1, 2, 30, 10 }));
    with([&](Tree& t) { EXPECT_EQ(t.node_frame(g), (Rect { 10, 20, 100, 100 })); });
}

TEST_F(LayoutEngine, RightToLeftMirrorsPlacementButNotNativePlacement)
{
    zub_core::tree::seams::set_rtl(true);
    struct Both final : Layout {
        Size measure(LayoutOps&, const std::vector<RNode>&, Proposal) const override { return {}; }
        void place(LayoutOps& cx, const std::vector<RNode>& children, Rect) const override
        {
            cx.place_child(children[0], { 0, 0, 30, 10 });
            cx.place_child_native(children[1], { 0, 0, 30, 10 });
        }
    };
    auto frame = std::make_shared<AtRects>();
    RNode outer = container(root, frame);
    RNode box = container(outer, std::make_shared<Both>());
    (*frame->rects)[box] = { 0, 0, 100, 50 };
    RNode mirrored = label(box), kept = label(box);
    layout();
    EXPECT_EQ(view_of(mirrored).frame, (Rect { 70, 0, 30, 10 }));
    EXPECT_EQ(view_of(kept).frame, (Rect { 0, 0, 30, 10 }));
}

TEST_F(LayoutEngine, ACanvasLearnsItsSizeOncePerFrameChange)
{
    auto place = std::make_shared<AtRects>();
    RNode box = container(root, place);
    RNode canvas = with([&](Tree& t) {
        RNode n = t.create_node("zub.canvas", props::CanvasProps {}, nullptr, Flex {}, true, false, {});
        t.attach(box, n);
        return n;
    });
    std::vector<ev::Resized> sizes;
    with([&](Tree& t) {
        t.on_event(canvas, zub_core::tree::EventHandler([&](const zub_spec::Event& e) {
            if (const auto* r = e.get_if<ev::Resized>())
                sizes.push_back(*r);
        }));
    });
    (*place->rects)[canvas] = { 0, 0, 200, 100 };
    layout();
    relayout();
    (*place->rects)[canvas] = { 0, 0, 200.1, 100 };
    relayout();
    (*place->rects)[canvas] = { 0, 0, 300, 100 };
    relayout();
    EXPECT_EQ(sizes, (std::vector<ev::Resized> { { 200, 100 }, { 300, 100 } }));
}

TEST_F(LayoutEngine, InvalidationStopsMeasuringAboveTheFirstBarrier)
{
    RNode top = group(root);
    RNode barrier = group(top, column(), true);
    RNode middle = group(barrier);
    RNode l = label(middle);
    layout();
    with([&](Tree& t) {
        EXPECT_FALSE(t.layout_needed());
        t.mark_needs_measure(l);
        for (RNode n : { l, middle, barrier }) {
            EXPECT_TRUE(t.node(n)->needs_measure);
            EXPECT_EQ(t.node(n)->measure_count, 0u);
        }
        EXPECT_FALSE(t.node(top)->needs_measure);
        EXPECT_GT(t.node(top)->measure_count, 0u);
        EXPECT_FALSE(t.node(root)->needs_measure);
        for (RNode n : { l, middle, barrier, top, root })
            EXPECT_TRUE(t.node(n)->needs_layout);
        EXPECT_TRUE(t.layout_needed());
    });
}

TEST_F(LayoutEngine, AChangedChildIsNotReadBackWithItsOldBaseline)
{
    double baseline = 10;
    kit->set_natural_size("zub.label", { 40, 20 });
    kit->set_baseline([&](const MockView&, double, double) { return baseline; });
    RNode col = group(root);
    RNode l = label(col);
    Size size { 40, 20 };
    with([&](Tree& t) {
        measure_node(t, col, { 40, std::nullopt });
        EXPECT_EQ(baseline_of(t, col, size), 10);
    });
    // A bigger font: the label's baseline moves and its measurement is invalidated.
    baseline = 16;
    with([&](Tree& t) {
        t.patch(l, props::LabelPatch { props::LabelPatch::Font { {} } }, true);
        // The parent measures again, which clears the child's needs_measure...
        measure_node(t, col, { 40, std::nullopt });
        // ...and must still see the new baseline.
        EXPECT_EQ(baseline_of(t, l, size), 16);
        EXPECT_EQ(baseline_of(t, col, size), 16);
    });
    // Unchanged, the cached answer is used without asking the toolkit.
    kit->clear_calls();
    with([&](Tree& t) { EXPECT_EQ(baseline_of(t, col, size), 16); });
    EXPECT_EQ(kit->count("first_baseline"), 0u);
}

TEST_F(LayoutEngine, RelayoutAfterOneChangeMeasuresOnlyThePathToIt)
{
    kit->set_natural_size("zub.label", { 40, 12 });
    RNode col = group(root);
    std::vector<RNode> rows;
    for (int i = 0; i < 4; ++i) {
        RNode row = group(col);
        rows.push_back(row);
        label(row);
        label(row);
    }
    RNode changed = label(rows[2]);
    layout();
    kit->clear_calls();
    with([&](Tree& t) {
        t.patch(changed, props::LabelPatch { props::LabelPatch::Text { "longer" } }, true);
        t.layout_if_needed();
    });
    // Only the changed label goes back to the toolkit (once per proposal its
    // column makes); its siblings answer from the cache.
    auto measures = kit->calls_named("measure");
    ASSERT_FALSE(measures.empty());
    for (const auto& call : measures)
        EXPECT_EQ(call.view, view_of(changed).id);
}

// The turn-end pass of a flush inside with_animation animates its frames; a
// fresh thread keeps the turn-end hook away from the other tests.
TEST(LayoutAnimation, TheTurnEndPassOfAnAnimatedFlushCarriesTheAnimation)
{
    std::thread([] {
        struct Local : TreeFixture {
            void TestBody() override {}
            void run()
            {
                SetUp();
                zub_reactive::on_turn_end([] {
                    zub_core::tree::try_with_tree([](zub_core::tree::TreeOps& t) { t.layout_if_needed(); });
                });
                auto place = std::make_shared<AtRects>();
                RNode box = container(root, place);
                RNode l = label(box);
                (*place->rects)[l] = { 0, 0, 10, 10 };
                layout();
                MockView& v = view_of(l);
                ASSERT_EQ(v.animated_updates, 0u);
                zub_spec::AnimSpec anim { .curve = {}, .duration_ms = 220 };
                auto move_to = [&](double x) {
                    zub_core::anim::with_animation(anim, [&, x] {
                        (*place->rects)[l] = { x, 0, 10, 10 };
                        with([](Tree& t) { t.mark_layout_dirty(); });
                    });
                };
                move_to(50);
                EXPECT_EQ(v.frame.x, 50);
                EXPECT_EQ(v.animated_updates, 1u);
                EXPECT_FALSE(zub_core::anim::current_anim());
                zub_core::tree::seams::set_reduce_motion(true);
                move_to(90);
                EXPECT_EQ(v.frame.x, 90);
                EXPECT_EQ(v.animated_updates, 1u);
                TearDown();
            }
        } local;
        local.run();
    }).join();
}

} // namespace
