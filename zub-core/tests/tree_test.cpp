// The node store: keys, native placement of views, structure changes, probes,
// patches, identifiers and the window roots.

#include "tree_support.hpp"

#include <fmt/core.h>

#include <zub_core/anim/anim.hpp>
#include <zub_core/layout/pass_through.hpp>

using namespace tree_support;
namespace props = zub_spec::props;

namespace {

class TreeStore : public TreeFixture {};

TEST_F(TreeStore, SlotsAreReusedWithANewVersionAndOldKeysNeverMatch)
{
    EXPECT_EQ(root, (RNode { 1, 1 }));
    RNode second = label(root);
    EXPECT_EQ(second, (RNode { 2, 1 }));
    with([&](Tree& t) { t.remove_subtree(second); });
    RNode reused = label(root);
    EXPECT_EQ(reused, (RNode { 2, 3 }));
    with([&](Tree& t) {
        EXPECT_FALSE(t.node_exists(second));
        EXPECT_TRUE(t.node_exists(reused));
        // Every query on the old key answers its empty value.
        EXPECT_FALSE(t.node_kind(second));
        EXPECT_EQ(t.child_count(second), 0u);
        EXPECT_FALSE(t.node_probe(second));
    });
}

TEST_F(TreeStore, TheMostRecentlyFreedSlotIsReusedFirst)
{
    RNode a = label(root), b = label(root), c = label(root);
    with([&](Tree& t) {
        t.remove_subtree(a);
        t.remove_subtree(c);
    });
    RNode next = label(root);
    EXPECT_EQ(next.index, c.index);
    RNode after = label(root);
    EXPECT_EQ(after.index, a.index);
    (void)b;
}

TEST_F(TreeStore, ALayoutOnlyNodeInsertsItsNativeChildrenAfterTheViewsAlreadyShown)
{
    RNode first = label(root, "one");
    RNode second = label(root, "two");
    // Built off-tree first, so attaching the group inserts all three views at once.
    RNode group_node = with([&](Tree& t) {
        return t.create_node("zub.layout", std::any {}, column(), Flex {}, false, false, {});
    });
    std::vector<RNode> inner;
    with([&](Tree& t) {
        for (int i = 0; i < 3; ++i) {
            RNode n = t.create_node("zub.label", props::LabelProps {}, nullptr, Flex {}, true, false, {});
            t.attach(group_node, n);
            inner.push_back(n);
        }
    });
    kit->clear_calls();
    with([&](Tree& t) { t.attach(root, group_node); });
    auto inserts = kit->calls_named("insert");
    ASSERT_EQ(inserts.size(), 3u);
    std::uint64_t root_view_id = view_of(root).id;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(inserts[i].view, view_of(inner[i]).id);
        EXPECT_EQ(inserts[i].detail, fmt::format("into {} at {}", root_view_id, i + 2));
    }
    EXPECT_EQ(native_children(root), (std::vector<RNode> { first, second, inner[0], inner[1], inner[2] }));
}

TEST_F(TreeStore, AttachingPastTheEndAppendsAndAtAnIndexInsertsThere)
{
    RNode a = label(root), b = label(root);
    RNode c = with([&](Tree& t) {
        RNode n = t.create_node("zub.label", props::LabelProps {}, nullptr, Flex {}, true, false, {});
        t.attach_at(root, n, 99);
        return n;
    });
    RNode d = with([&](Tree& t) {
        RNode n = t.create_node("zub.label", props::LabelProps {}, nullptr, Flex {}, true, false, {});
        t.attach_at(root, n, 1);
        return n;
    });
    EXPECT_EQ(native_children(root), (std::vector<RNode> { a, d, b, c }));
}

TEST_F(TreeStore, ReparentingRefusesCyclesAndRootsAndKeepsTheCurrentParent)
{
    RNode outer = group(root);
    RNode inner = group(outer);
    RNode leaf = label(inner);
    with([&](Tree& t) {
        EXPECT_FALSE(t.reparent(outer, inner)); // under its own descendant
        EXPECT_FALSE(t.reparent(outer, outer));
        EXPECT_FALSE(t.reparent(root, outer)); // a window root
        EXPECT_EQ(t.parent_of(outer), root);
    });
    kit->clear_calls();
    with([&](Tree& t) { EXPECT_TRUE(t.reparent(leaf, inner)); });
    EXPECT_TRUE(kit->calls().empty());
    with([&](Tree& t) {
        EXPECT_TRUE(t.reparent(leaf, outer));
        EXPECT_EQ(t.parent_of(leaf), outer);
        EXPECT_EQ(t.child_count(inner), 0u);
    });
    // The view was taken out and put back under the same native ancestor.
    EXPECT_EQ(kit->count("remove"), 1u);
    EXPECT_EQ(kit->count("insert"), 1u);
    EXPECT_EQ(native_children(root), (std::vector<RNode> { leaf }));
}

TEST_F(TreeStore, ReorderingToTheCurrentOrderMakesNoToolkitCall)
{
    RNode a = label(root), b = label(root), c = label(root);
    layout();
    kit->clear_calls();
    with([&](Tree& t) {
        t.reorder_children(root, { a, b, c });
        EXPECT_FALSE(t.layout_needed());
    });
    EXPECT_TRUE(kit->calls().empty());

    with([&](Tree& t) { t.reorder_children(root, { c, a, b }); });
    EXPECT_EQ(kit->count("move_child"), 3u);
    EXPECT_EQ(native_children(root), (std::vector<RNode> { c, a, b }));
}

TEST_F(TreeStore, ReorderingInsideALayoutOnlyNodeMovesTheViewsOfItsNativeContainer)
{
    RNode before = label(root);
    RNode g = group(root);
    RNode a = label(g), b = label(g);
    with([&](Tree& t) { t.reorder_children(g, { b, a }); });
    EXPECT_EQ(native_children(root), (std::vector<RNode> { before, b, a }));
}

TEST_F(TreeStore, RemovedViewsAreReleasedOnlyAfterTheNextLayoutPass)
{
    RNode g = group(root);
    RNode a = label(g), b = label(g);
    layout();
    MockView& va = view_of(a);
    MockView& vb = view_of(b);
    kit->clear_calls();
    with([&](Tree& t) { t.remove_subtree(g); });
    // Taken out of the native hierarchy at once...
    EXPECT_EQ(kit->count("remove"), 2u);
    EXPECT_TRUE(native_children(root).empty());
    EXPECT_FALSE(va.released);
    with([&](Tree& t) { EXPECT_EQ(t.pending_release_count(), 2u); });
    // ...and released by the pass.
    layout();
    EXPECT_TRUE(va.released);
    EXPECT_TRUE(vb.released);
    EXPECT_EQ(kit->count("release_piece"), 2u);
}

TEST_F(TreeStore, ListCellViewsAreReleasedAtOnce)
{
    RNode cell = with([&](Tree& t) {
        RNode n = t.create_node("zub.list_cell", std::any {}, nullptr, Flex {}, true, true, {});
        return n;
    });
    MockView& v = view_of(cell);
    with([&](Tree& t) {
        t.remove_subtree(cell); // detached: no native removal
        EXPECT_EQ(t.pending_release_count(), 0u);
    });
    EXPECT_TRUE(v.released);
    EXPECT_EQ(kit->count("remove"), 0u);
}

TEST_F(TreeStore, APassWithNothingToLayOutMakesNoToolkitCall)
{
    label(root);
    layout();
    kit->clear_calls();
    layout();
    EXPECT_TRUE(kit->calls().empty());
}

TEST_F(TreeStore, RemovingTheOnlyWindowRootReleasesItsSubtreeButKeepsItsEntry)
{
    RNode a = label(root);
    with([&](Tree& t) {
        t.remove_window_root(root);
        EXPECT_EQ(t.roots().size(), 1u);
        EXPECT_EQ(t.roots().front().node, root);
        EXPECT_FALSE(t.node_exists(root));
        EXPECT_FALSE(t.node_exists(a));
    });
}

TEST_F(TreeStore, WindowRootsOpenIntoTheLayoutRootsAndAFailedOneIsFreed)
{
    zub_spec::WindowOptions options;
    options.width = 300;
    options.height = 200;
    auto reply = with([&](Tree& t) { return t.open_window_root(options, false); });
    auto* opened = std::get_if<zub_core::tree::WindowRootReply::Opened>(&reply.value);
    ASSERT_TRUE(opened);
    with([&](Tree& t) {
        ASSERT_EQ(t.roots().size(), 2u);
        EXPECT_EQ(t.roots()[1].node, opened->root);
        EXPECT_EQ(t.roots()[1].width, 300);
        EXPECT_EQ(t.node_kind(opened->root), "zub.container");
        t.set_root_size(opened->root, 320, 200);
        EXPECT_EQ(t.roots()[1].width, 320);
        t.remove_window_root(opened->root);
        EXPECT_EQ(t.roots().size(), 1u);
    });
}

TEST_F(TreeStore, ProbesStartFromTheKnownPropertyRecords)
{
    struct Case {
        const char* why;
        std::string_view kind;
        std::any props;
        zub_core::tree::NodeProbe probe;
    };
    props::PickerProps picker;
    picker.titles = { "a", "b" };
    picker.selected = 1;
    props::PickerProps out_of_range = picker;
    out_of_range.selected = 5;
    props::NavMenuProps menu;
    menu.selected = 2;
    const Case cases[] = {
        { "label text and font", "zub.label", props::LabelProps { .text = "hi" }, { .font = zub_spec::TextFont {}, .text = "hi" } },
        { "button title, enabled, checked", "zub.button", props::ButtonProps { .title = "Go", .enabled = false, .selected = true },
          { .text = "Go", .flag = true, .enabled = false } },
        { "toggle", "zub.toggle", props::ToggleProps { .on = true }, { .flag = true } },
        { "slider", "zub.slider", props::SliderProps { .value = 0.5 }, { .value = 0.5 } },
        { "indeterminate progress", "zub.progress", props::ProgressProps {}, { .flag = true } },
        { "progress value", "zub.progress", props::ProgressProps { .value = 0.25 }, { .value = 0.25 } },
        { "picker text is the selected option", "zub.picker", picker, { .text = "b", .options = { "a", "b" }, .value = 1, .selected = 1 } },
        { "picker out of range shows nothing", "zub.picker", out_of_range, { .options = { "a", "b" }, .value = 5, .selected = 5 } },
        { "nav menu selection", "zub.nav_menu", menu, { .value = 2, .selected = 2 } },
        { "unknown record leaves it empty", "zub.container", props::ContainerProps {}, {} },
    };
    for (const Case& c : cases) {
        auto probe = with([&](Tree& t) {
            RNode n = t.create_node(c.kind, c.props, nullptr, Flex {}, false, false, {});
            return t.node_probe(n);
        });
        ASSERT_TRUE(probe) << c.why;
        EXPECT_EQ(*probe, c.probe) << c.why;
    }
}

TEST_F(TreeStore, PatchesReachTheViewAndTheProbeAndMayAskForMeasurement)
{
    RNode l = label(root, "old");
    layout();
    with([&](Tree& t) {
        t.patch(l, props::LabelPatch { props::LabelPatch::Text { "new" } }, false);
        EXPECT_EQ(t.node_probe(l)->text, "new");
        EXPECT_FALSE(t.layout_needed());
        t.patch(l, props::LabelPatch { props::LabelPatch::Text { "newer" } }, true);
        EXPECT_TRUE(t.layout_needed());
        EXPECT_TRUE(t.node(l)->needs_measure);
        EXPECT_TRUE(t.node(root)->needs_measure);
    });
    EXPECT_EQ(view_of(l).patches_as<props::LabelPatch>().size(), 2u);

    // A layout-only node keeps only the probe; a missing node drops the patch.
    RNode g = group(root);
    kit->clear_calls();
    with([&](Tree& t) {
        t.patch(g, props::TogglePatch { props::TogglePatch::On { true } }, false);
        EXPECT_TRUE(t.node_probe(g)->flag);
        t.remove_subtree(l);
        t.patch(l, props::LabelPatch { props::LabelPatch::Text { "gone" } }, true);
    });
    EXPECT_EQ(kit->count("update"), 0u);
}

TEST_F(TreeStore, PatchAnimationFollowsTheCurrentThenTheImplicitAnimationUnlessMotionIsReduced)
{
    RNode outer = container(root);
    RNode l = label(outer);
    zub_spec::AnimSpec spring { .curve = {}, .duration_ms = 200 };
    auto patch = [&] { with([&](Tree& t) { t.patch(l, props::LabelPatch { props::LabelPatch::Text { "x" } }, false); }); };
    patch();
    EXPECT_EQ(view_of(l).animated_updates, 0u);
    with([&](Tree& t) { t.set_implicit_anim(outer, spring); });
    patch();
    EXPECT_EQ(view_of(l).animated_updates, 1u);
    zub_core::tree::seams::set_reduce_motion(true);
    zub_core::anim::with_current_anim(spring, patch);
    EXPECT_EQ(view_of(l).animated_updates, 1u);
}

TEST_F(TreeStore, ImplicitAnimationsAreCountedOncePerNode)
{
    RNode l = label(root);
    zub_spec::AnimSpec anim { .curve = {}, .duration_ms = 100 };
    with([&](Tree& t) {
        t.set_implicit_anim(l, anim);
        t.set_implicit_anim(l, anim);
        EXPECT_EQ(t.implicit_anim_count(), 1u);
        t.set_implicit_anim(l, std::nullopt);
        t.set_implicit_anim(l, std::nullopt);
        EXPECT_EQ(t.implicit_anim_count(), 0u);
        t.set_implicit_anim(l, anim);
        t.remove_subtree(l);
        EXPECT_EQ(t.implicit_anim_count(), 0u);
    });
}

TEST_F(TreeStore, NativeViewSearchFollowsSingleChildrenForAtMostSixteenNodes)
{
    auto chain = [&](int wrappers) {
        RNode top = group(root);
        RNode cur = top;
        for (int i = 1; i < wrappers; ++i)
            cur = group(cur);
        RNode leaf = label(cur);
        return std::pair { top, leaf };
    };
    auto [near_top, near_leaf] = chain(15);
    auto [far_top, far_leaf] = chain(20);
    (void)far_leaf;
    with([&](Tree& t) {
        EXPECT_EQ(t.native_view_of(near_top), near_leaf);
        EXPECT_FALSE(t.native_view_of(far_top));
    });
}

TEST_F(TreeStore, FindByIdPrefersTheFirstWindowRootAndOtherwiseTheLowestSlot)
{
    RNode detached = with([&](Tree& t) {
        RNode n = t.create_node("zub.label", props::LabelProps {}, nullptr, Flex {}, true, false, {});
        t.set_id(n, "save");
        return n;
    });
    with([&](Tree& t) { EXPECT_EQ(t.find_by_id("save"), detached); });
    RNode shown = label(root);
    with([&](Tree& t) {
        t.set_id(shown, "save");
        EXPECT_EQ(t.find_by_id("save"), shown);
        EXPECT_FALSE(t.find_by_id("open"));
        t.clear_subtree_ids(root);
        EXPECT_EQ(t.find_by_id("save"), detached);
        t.restore_subtree_ids(root);
        EXPECT_EQ(t.find_by_id("save"), shown);
    });
    EXPECT_EQ(view_of(shown).a11y.identifier, "save");
}

TEST_F(TreeStore, IdentifierFamiliesAreCollectedOnce)
{
    RNode a = label(root), b = label(root);
    with([&](Tree& t) {
        t.set_id(a, "row:1");
        t.set_id(b, "row:2");
        t.set_id(b, "tab::x:3");
        EXPECT_EQ(t.mounted_id_families(), (std::vector<std::string> { "row", "tab::x" }));
    });
}

TEST_F(TreeStore, ScrollTargetsActOnScrollViewsOnly)
{
    RNode scroll = with([&](Tree& t) {
        RNode n = t.create_node("zub.scroll", props::ScrollProps {}, std::make_shared<zub_core::layout::PassThrough>(),
                                Flex {}, true, true, {});
        t.attach(root, n);
        return n;
    });
    RNode l = label(root);
    layout();
    with([&](Tree& t) {
        using zub_core::tree::ScrollTarget;
        // An empty scroll view: its content is its frame, 0 high here.
        EXPECT_TRUE(t.scroll_to_target(scroll, ScrollTarget { ScrollTarget::Bottom {} }, true));
        EXPECT_FALSE(t.scroll_to_target(l, ScrollTarget { ScrollTarget::Top {} }, true));
        EXPECT_FALSE(t.scroll_to_target(l, ScrollTarget { ScrollTarget::Id { "nothing" } }, true));
    });
    ASSERT_TRUE(view_of(scroll).scrolled_to);
    EXPECT_EQ(view_of(scroll).scrolled_to->y, 0);
}

} // namespace
