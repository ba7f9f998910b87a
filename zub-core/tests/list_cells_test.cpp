// List and outline cells in the tree: binding native cell views to row
// subtrees, reuse, recycling, release, pinning, cell layout and height
// reports, and what the tree sends to native lists and outlines.

#include "list_support.hpp"

#include <zub_core/list/list.hpp>

using namespace list_support;
using zub_core::tree::CellStep;

namespace {

class ListCells : public ListFixture {
protected:
    // A realised list of `rows` rows, laid out once at 300 points.
    RNode installed(std::size_t rows, bool realised = true)
    {
        RNode list = make_list(realised);
        zub_core::list::install_list(list, driver(rows));
        layout();
        return list;
    }
};

TEST_F(ListCells, BindingBuildsTheRowUnderADetachedCellNodeThatHoldsTheCellView)
{
    RNode list = installed(3);
    Handle cell = new_cell();
    source(list).bind(1, cell);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].row, 1u);
    const auto* rec = record(list, cell);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->live);
    EXPECT_EQ(rec->root, builds[0].root);
    with([&](Tree& t) {
        EXPECT_EQ(t.node_kind(rec->root), std::optional<std::string_view>("zub.list_cell"));
        EXPECT_FALSE(t.parent_of(rec->root));
        EXPECT_EQ(t.node(rec->root)->handle, cell);
        EXPECT_EQ(t.list_cell_keys(list), std::vector<CellKey> { key_of(cell) });
    });
    // The row's insets (4 above and below) around its 22-point content, at the list's width.
    EXPECT_EQ(rec->height, 30.0);
    EXPECT_EQ(source(list).cell_height(cell), 30.0);
    EXPECT_EQ(with([&](Tree& t) { return t.node_frame(builds[0].content); }), (Rect { 8, 4, 284, 22 }));
    // Binding the cell to another row rebinds instead of building.
    source(list).bind(2, cell);
    EXPECT_EQ(builds.size(), 1u);
    ASSERT_EQ(rebinds.size(), 1u);
    EXPECT_EQ(rebinds[0].second, 2u);
}

TEST_F(ListCells, ANativeListIsToldOfAHeightChangeOnlyBeyondAQuarterPoint)
{
    struct Case {
        double content_after; // the row's height is this plus 8, at least 28
        double height_after;
        bool sends;
        const char* why;
    };
    const Case cases[] = {
        { 22.25, 30.25, false, "30 to 30.25 is within a quarter point" },
        { 22.3, 30.3, true, "30 to 30.3 is beyond it" },
        { 21.8, 29.8, false, "smaller by a quarter point or less" },
        { 10, 28, true, "shrunk to the minimum height" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode list = installed(3);
        Handle cell = new_cell();
        source(list).bind(2, cell);
        EXPECT_EQ(record(list, cell)->height, 30.0);
        EXPECT_TRUE(patches<props::ListPatch>(list).empty()) << "the first layout of a cell sends nothing";
        set_content_height(builds.back().content, c.content_after);
        layout();
        EXPECT_EQ(record(list, cell)->height, c.height_after);
        auto sent = patches<props::ListPatch>(list);
        if (c.sends) {
            // The native list re-asks the height of the display row the cell shows.
            EXPECT_EQ(sent, (std::vector<props::ListPatch> { { props::ListPatch::RowResized { 2, c.height_after } } }));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        with([&](Tree& t) { t.remove_subtree(list); });
    }
}

TEST_F(ListCells, HeadersAreMeasuredInAListOfFixedRowHeight)
{
    RNode list = make_list();
    ListDriver d = driver(2);
    d.measure_rows = false;
    d.row_height = 40;
    add_sections(d, "aa");
    zub_core::list::install_list(list, std::move(d));
    layout();
    Handle header = new_cell(), row = new_cell();
    source(list).bind(0, header);
    source(list).bind(1, row);
    // A header has no vertical insets and no minimum: its content's 22 points.
    EXPECT_EQ(record(list, header)->height, 22.0);
    EXPECT_TRUE(record(list, header)->header);
    EXPECT_EQ(record(list, row)->height, 40.0);
    RNode row_root = record(list, row)->root;
    with([&](Tree& t) { EXPECT_FALSE(t.node(row_root)->needs_measure); });
}

TEST_F(ListCells, ACellBoundToTheOtherKindIsRebuiltWithItsOldRowDestroyed)
{
    RNode list = make_list();
    ListDriver d = driver(2);
    add_sections(d, "ab");
    zub_core::list::install_list(list, std::move(d));
    layout();
    Handle cell = new_cell();
    source(list).bind(1, cell); // data row 0
    Built row = builds.back();
    ASSERT_FALSE(row.header);
    auto step = with([&](Tree& t) { return t.list_prepare_cell(list, key_of(cell), cell, 0, true); });
    EXPECT_TRUE(std::holds_alternative<CellStep::Fresh>(step.value));
    EXPECT_FALSE(row.scope.is_alive());
    with([&](Tree& t) {
        EXPECT_FALSE(t.node_exists(row.root));
        EXPECT_FALSE(t.node_exists(row.content));
    });
    EXPECT_FALSE(record(list, cell));
    // Through the source, the header's builder gets the section's first data row.
    source(list).bind(2, cell);
    EXPECT_TRUE(builds.back().header);
    EXPECT_EQ(builds.back().row, 1u);
}

TEST_F(ListCells, ARecycledCellKeepsItsMeasurementsForReuseAtTheSameWidthOnly)
{
    RNode list = installed(4);
    Handle cell = new_cell();
    source(list).layout_width(cell, 280); // no record yet: nothing to lay out
    source(list).bind(0, cell);
    source(list).layout_width(cell, 280);
    int measured = label_measures;
    with([&](Tree& t) { t.set_id(builds[0].content, "row.0"); });

    source(list).recycle(cell);
    const auto* rec = record(list, cell);
    EXPECT_FALSE(rec->live);
    EXPECT_FALSE(rec->height);
    EXPECT_EQ(rec->laid_out_width, 280.0);
    EXPECT_EQ(source(list).cell_height(cell), 0.0);
    with([&](Tree& t) {
        EXPECT_TRUE(t.list_cell_keys(list).empty());
        EXPECT_FALSE(t.find_by_id("row.0"));
    });

    source(list).bind(3, cell);
    EXPECT_EQ(builds.size(), 1u);
    EXPECT_EQ(label_measures, measured) << "reuse at the same width keeps the measurements";
    with([&](Tree& t) { EXPECT_EQ(t.find_by_id("row.0"), builds[0].content); });

    source(list).recycle(cell);
    source(list).layout_width(cell, 250); // recycled: remembered, not laid out
    EXPECT_EQ(label_measures, measured);
    source(list).bind(1, cell);
    EXPECT_GT(label_measures, measured) << "a new width invalidates the subtree";
    EXPECT_EQ(record(list, cell)->laid_out_width, 250.0);
}

TEST_F(ListCells, APinnedCellKeepsNoElementIdsAcrossReuse)
{
    RNode list = installed(2);
    Handle cell = new_cell();
    source(list).bind_pinned(0, cell);
    with([&](Tree& t) { t.set_id(builds[0].content, "pinned.row"); });
    // Ids set after pinning stay until the next recycle; then they are parked for good.
    source(list).recycle(cell);
    source(list).bind(1, cell);
    EXPECT_TRUE(record(list, cell)->pinned);
    with([&](Tree& t) { EXPECT_FALSE(t.find_by_id("pinned.row")); });
}

TEST_F(ListCells, ReleasingACellRemovesItsRecordScopeAndSubtreeAndReleasesTheViewAtOnce)
{
    RNode list = installed(2);
    Handle cell = new_cell();
    source(list).bind(0, cell);
    Built row = builds[0];
    source(list).release(cell);
    EXPECT_FALSE(record(list, cell));
    EXPECT_FALSE(row.scope.is_alive());
    with([&](Tree& t) {
        EXPECT_FALSE(t.node_exists(row.root));
        EXPECT_FALSE(t.node_exists(row.content));
        EXPECT_EQ(t.pending_release_count(), 1u) << "the content's view waits for the next layout";
    });
    EXPECT_TRUE(MockToolkit::view(cell).released);
}

TEST_F(ListCells, CellCallbacksWaitOrSkipWhileTheTreeIsBusy)
{
    RNode list = installed(2);
    Handle cell = new_cell(), other = new_cell();
    source(list).bind(0, cell);
    zub_spec::ListSource native = source(list);
    with([&](Tree&) {
        native.bind(1, other); // skipped: nothing recorded, nothing built
        native.recycle(cell); // skipped
        EXPECT_EQ(native.cell_height(cell), 0.0); // unknown while busy
        native.release(cell); // deferred to the end of this borrow
    });
    EXPECT_EQ(builds.size(), 1u);
    EXPECT_FALSE(record(list, other));
    EXPECT_FALSE(record(list, cell)) << "the deferred release ran when the borrow ended";
}

TEST_F(ListCells, RemovingACellNodeOnItsOwnTakesItsRecordAlong)
{
    RNode list = installed(3);
    Handle cell = new_cell(), kept = new_cell();
    source(list).bind(0, cell);
    source(list).bind(1, kept);
    Built row = builds[0];
    with([&](Tree& t) { t.remove_subtree(row.root); });
    EXPECT_FALSE(record(list, cell));
    EXPECT_FALSE(row.scope.is_alive());
    // The native list may still report the view; a resize lays out every bound cell.
    source(list).layout_width(cell, 300);
    place(list, Rect { 0, 0, 320, 400 });
    layout();
    with([&](Tree& t) { t.invalidate_all_measurements(); });
    layout();
    EXPECT_EQ(record(list, kept)->height, 30.0);
    with([&](Tree& t) { EXPECT_EQ(t.list_cell_keys(list), std::vector<CellKey> { key_of(kept) }); });
}

TEST_F(ListCells, RemovingAListDisposesEveryCellAndReleasesTheCellViewsAtOnce)
{
    RNode list = installed(3);
    std::vector<Handle> cells { new_cell(), new_cell() };
    source(list).bind(0, cells[0]);
    source(list).bind(1, cells[1]);
    source(list).recycle(cells[1]); // a recycled cell goes too
    with([&](Tree& t) {
        t.remove_subtree(list);
        EXPECT_FALSE(t.list_state(list));
        for (const Built& b : builds) {
            EXPECT_FALSE(t.node_exists(b.root));
            EXPECT_FALSE(t.node_exists(b.content));
        }
    });
    for (const Built& b : builds)
        EXPECT_FALSE(b.scope.is_alive());
    for (const Handle& cell : cells)
        EXPECT_TRUE(MockToolkit::view(cell).released);
    with([&](Tree& t) { EXPECT_EQ(t.pending_release_count(), 3u) << "the list's and the contents' views wait"; });
}

TEST_F(ListCells, ABoundCellFollowsTheListsWidthBeyondAQuarterPoint)
{
    struct Case {
        double width;
        double cell_width;
        const char* why;
    };
    const Case cases[] = {
        { 300.2, 300, "within a quarter point the cells keep their layout" },
        { 301, 301, "beyond it every bound cell is laid out again" },
        { 240, 240, "narrower" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode list = installed(2);
        Handle cell = new_cell();
        source(list).bind(0, cell); // no width asked: the list's own width
        RNode cell_root = record(list, cell)->root;
        EXPECT_EQ(with([&](Tree& t) { return t.node_frame(cell_root); })->width, 300.0);
        place(list, Rect { 0, 0, c.width, 400 });
        layout();
        EXPECT_EQ(with([&](Tree& t) { return t.node_frame(cell_root); })->width, c.cell_width);
        EXPECT_EQ(record(list, cell)->laid_out_width, c.cell_width);
        with([&](Tree& t) { t.remove_subtree(list); });
    }
}

TEST_F(ListCells, ACellsWidthComesFromTheNativeListThenTheListThenTheWindow)
{
    RNode list = make_list();
    zub_core::list::install_list(list, driver(3));
    // Not laid out yet: the first layout root's width.
    Handle early = new_cell();
    source(list).bind(0, early);
    EXPECT_EQ(record(list, early)->laid_out_width, 800.0);
    layout();
    Handle placed = new_cell();
    source(list).bind(1, placed);
    EXPECT_EQ(record(list, placed)->laid_out_width, 300.0);
    // Once the native list asked for a width, the cell keeps it across reuse.
    source(list).layout_width(placed, 120);
    EXPECT_EQ(record(list, placed)->laid_out_width, 120.0);
    source(list).recycle(placed);
    source(list).bind(2, placed);
    EXPECT_EQ(record(list, placed)->laid_out_width, 120.0);
}

TEST_F(ListCells, InvalidatingAllMeasurementsMakesEveryCellLayOutItsSubtreeAgain)
{
    RNode list = installed(2);
    Handle cell = new_cell();
    source(list).bind(0, cell);
    int measured = label_measures;
    with([&](Tree& t) { t.invalidate_all_measurements(); });
    EXPECT_FALSE(record(list, cell)->laid_out_width);
    layout();
    EXPECT_GT(label_measures, measured);
    EXPECT_EQ(record(list, cell)->laid_out_width, 300.0);
}

TEST_F(ListCells, AListWithoutAViewSendsNothingAndLaysCellsOutWithoutInsets)
{
    RNode list = installed(3, false);
    // Nothing to attach the source to; the test builds one to bind through.
    auto native = zub_core::list::make_source(list, with([&](Tree& t) { return t.list_driver(list); }), nullptr);
    Handle cell = new_cell();
    native.bind(0, cell);
    EXPECT_EQ(record(list, cell)->height, 22.0);
    set_content_height(builds[0].content, 40);
    layout();
    EXPECT_EQ(record(list, cell)->height, 40.0);
    with([&](Tree& t) {
        t.list_reload(list);
        t.list_scroll_to_end(list);
        t.list_set_selected(list, { 0 });
    });
    EXPECT_EQ(kit->count("update"), 0u);
    EXPECT_EQ(kit->count("attach_list"), 0u);
}

TEST_F(ListCells, ScrollingClampsToTheRowsAndSendsNothingForAnEmptyList)
{
    struct Case {
        std::size_t rows;
        std::string sections; // empty: none
        std::size_t asked;
        std::optional<std::size_t> sent; // the display row scrolled to
        const char* why;
    };
    const Case cases[] = {
        { 5, "", 2, 2, "a row in range" },
        { 5, "", 9, 4, "beyond the end: the last row" },
        { 0, "", 0, std::nullopt, "an empty list: nothing" },
        { 4, "aaba", 2, 4, "sectioned: data row 2 shows at display row 4" },
        { 4, "aaba", 7, 6, "sectioned and beyond the end: the last row's display row" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode list = make_list();
        ListDriver d = driver(c.rows);
        if (!c.sections.empty())
            add_sections(d, c.sections);
        zub_core::list::install_list(list, std::move(d));
        zub_core::list::list_scroll_to_row(list, c.asked);
        auto sent = patches<props::ListPatch>(list);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], (props::ListPatch { props::ListPatch::ScrollToRow { *c.sent } }));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        zub_core::list::list_scroll_to_end(list);
        EXPECT_EQ(patches<props::ListPatch>(list).size(), sent.size() + (c.rows > 0 ? 1 : 0));
        with([&](Tree& t) { t.remove_subtree(list); });
    }
}

TEST_F(ListCells, SelectionAndSplicesOfASectionedListAreMappedToDisplayRows)
{
    RNode plain = make_list();
    zub_core::list::install_list(plain, driver(3));
    zub_core::list::list_set_selected(plain, { 0, 2 });
    zub_core::list::list_splice(plain, { props::RowDelta { props::RowDelta::Insert { 1 } } });
    EXPECT_EQ(patches<props::ListPatch>(plain),
              (std::vector<props::ListPatch> {
                  { props::ListPatch::Select { { 0, 2 } } },
                  { props::ListPatch::Splice { { props::RowDelta { props::RowDelta::Insert { 1 } } } } } }));

    RNode sectioned = make_list();
    ListDriver d = driver(3);
    add_sections(d, "aab");
    zub_core::list::install_list(sectioned, std::move(d));
    // Rows 0 and 1 of the first section sit below its header; row 7 has no display row.
    zub_core::list::list_set_selected(sectioned, { 0, 1, 7, 2 });
    zub_core::list::list_splice(sectioned, { props::RowDelta { props::RowDelta::Remove { 0 } } });
    EXPECT_EQ(patches<props::ListPatch>(sectioned),
              (std::vector<props::ListPatch> { { props::ListPatch::Select { { 1, 2, 4 } } },
                                               { props::ListPatch::Reload {} } }));
    // The reload marked the map stale: a changed key now shows.
    (*section_keys)[1] = 'b';
    EXPECT_EQ(source(sectioned).row_count(), 5u);
    zub_core::list::list_reload(sectioned);
    EXPECT_EQ(source(sectioned).row_count(), 5u) << "a, b, b: still two sections";
    (*section_keys)[2] = 'c';
    zub_core::list::list_reload(sectioned);
    EXPECT_EQ(source(sectioned).row_count(), 6u);
}

TEST_F(ListCells, ASecondDriverReplacesTheStateAndItsCells)
{
    RNode list = installed(2);
    Handle cell = new_cell();
    source(list).bind(0, cell);
    Built first = builds[0];
    zub_core::list::install_list(list, driver(5));
    EXPECT_FALSE(first.scope.is_alive());
    with([&](Tree& t) {
        EXPECT_FALSE(t.node_exists(first.root));
        EXPECT_TRUE(t.list_cell_keys(list).empty());
        EXPECT_EQ(t.list_driver(list)->count(), 5u);
    });
    EXPECT_EQ(kit->count("attach_list"), 2u);
    // The same cell view binds afresh under the new driver.
    source(list).bind(4, cell);
    EXPECT_EQ(builds.back().row, 4u);
    EXPECT_TRUE(record(list, cell)->live);
}

TEST_F(ListCells, ARowBuiltForAListThatWentMeanwhileIsDestroyed)
{
    RNode list = installed(2);
    Handle cell = new_cell();
    auto step = with([&](Tree& t) { return t.list_prepare_cell(list, key_of(cell), cell, 0, false); });
    RNode root = std::get<CellStep::Fresh>(step.value).root;
    Built built = build_under(root, 0, false);
    with([&](Tree& t) {
        t.remove_subtree(list);
        t.list_store_cell(list, key_of(cell), root, BuiltRow { built.scope, {} }, 0, false);
        EXPECT_FALSE(t.node_exists(root));
        EXPECT_FALSE(t.node_exists(built.content));
    });
    EXPECT_FALSE(built.scope.is_alive());
}

TEST_F(ListCells, AnElementInACellIsFoundThroughTheListThatHoldsIt)
{
    // A node under no root in a lower slot carries the same id: only a cell
    // whose chain leads through its list to the window wins over it.
    RNode stray = with([&](Tree& t) {
        return t.create_node("zub.label", props::LabelProps {}, std::make_shared<zub_core::layout::LeafLayout>(),
                             Flex {}, false, false, {});
    });
    RNode list = installed(1);
    Handle cell = new_cell();
    source(list).bind(0, cell);
    with([&](Tree& t) {
        t.set_id(stray, "same");
        t.set_id(builds[0].content, "same");
        EXPECT_EQ(t.find_by_id("same"), builds[0].content);
    });
}

TEST_F(ListCells, OutlineCellsAreReusedLaidOutAtTheGivenHeightAndOnlyHiddenOnRecycle)
{
    RNode outline = make_outline();
    TreeDriver d;
    d.measure_rows = true;
    d.child_count = [](auto) { return std::size_t { 0 }; };
    d.child = [](auto, std::size_t) { return std::uint64_t { 0 }; };
    d.is_expandable = [](std::uint64_t) { return false; };
    d.is_group = [](std::uint64_t) { return false; };
    d.is_expanded = [](std::uint64_t) { return false; };
    d.build_item = [this](std::uint64_t token, RNode cell_root) {
        Built b = build_under(cell_root, token, false);
        return BuiltItem { b.scope, [this, content = b.content](std::uint64_t to) { rebinds.push_back({ content, to }); } };
    };
    d.type_select_text = [](std::uint64_t token) { return std::to_string(token); };
    d.token_of_key = [](std::string_view) { return std::optional<std::uint64_t> {}; };
    zub_core::tree_driver::install_tree(outline, std::move(d));
    layout();
    Handle cell = new_cell();
    tree_source(outline).bind(7, cell);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(tree_source(outline).cell_height(cell), 22.0);
    RNode root = builds[0].root;
    // Centred: the content's 22 points within the native row's 30.
    tree_source(outline).layout_size(cell, 200, 30);
    EXPECT_EQ(tree_source(outline).cell_height(cell), 30.0);
    with([&](Tree& t) {
        EXPECT_EQ(t.node_frame(root), (Rect { 0, 0, 200, 30 }));
        EXPECT_EQ(t.node_frame(builds[0].content)->y, 4.0);
        t.set_id(builds[0].content, "item.7");
    });
    tree_source(outline).recycle(cell);
    with([&](Tree& t) { EXPECT_FALSE(t.find_by_id("item.7")); });
    tree_source(outline).bind(9, cell);
    EXPECT_EQ(builds.size(), 1u);
    EXPECT_EQ(rebinds.back().second, 9u);
    with([&](Tree& t) {
        EXPECT_EQ(t.find_by_id("item.7"), builds[0].content);
        t.remove_subtree(outline);
        EXPECT_FALSE(t.node_exists(root));
    });
    EXPECT_FALSE(builds[0].scope.is_alive());
    EXPECT_TRUE(MockToolkit::view(cell).released);
}

TEST_F(ListCells, OutlineChangesAreSentToTheNativeOutlineWithoutState)
{
    RNode outline = make_outline();
    zub_core::tree_driver::tree_reload(outline);
    zub_core::tree_driver::tree_set_expanded(outline, 4, true);
    zub_core::tree_driver::tree_set_expanded(outline, 4, false);
    zub_core::tree_driver::tree_set_selected(outline, { 1, 2 });
    zub_core::tree_driver::tree_reveal(outline, 2);
    EXPECT_EQ(patches<props::TreePatch>(outline),
              (std::vector<props::TreePatch> { { props::TreePatch::Reload {} },
                                               { props::TreePatch::SetExpanded { 4, true } },
                                               { props::TreePatch::SetExpanded { 4, false } },
                                               { props::TreePatch::Select { { 1, 2 } } },
                                               { props::TreePatch::Reveal { 2 } } }));
    EXPECT_FALSE(zub_core::tree_driver::tree_driver(outline));
}

TEST(ListCellsWithoutTree, TreeAbsentAnswersWhetherNoTreeIsInstalled)
{
    EXPECT_TRUE(zub_core::tree::tree_absent());
}

} // namespace
