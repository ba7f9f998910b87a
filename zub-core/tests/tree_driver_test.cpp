// The native outline data driver: the rows an outline shows as items expand
// and collapse, the source the native outline calls, and moves from automation.

#include "list_support.hpp"

#include <set>

#include <zub_core/tree_driver/tree_driver.hpp>

using namespace list_support;
namespace outline = zub_core::tree_driver;
using outline::Parent;
using outline::VisibleRow;

namespace {

// A hierarchy of tokens, with which items can expand and which are expanded.
struct Model {
    std::map<Parent, std::vector<std::uint64_t>> children;
    std::set<std::uint64_t> expandable, expanded, groups;
};

TreeDriver driver_of(std::shared_ptr<Model> model)
{
    TreeDriver d;
    d.child_count = [model](Parent parent) {
        auto it = model->children.find(parent);
        return it == model->children.end() ? std::size_t { 0 } : it->second.size();
    };
    d.child = [model](Parent parent, std::size_t index) { return model->children.at(parent).at(index); };
    d.is_expandable = [model](std::uint64_t token) { return model->expandable.contains(token); };
    d.is_group = [model](std::uint64_t token) { return model->groups.contains(token); };
    d.is_expanded = [model](std::uint64_t token) { return model->expanded.contains(token); };
    d.build_item = [](std::uint64_t, RNode) { return BuiltItem {}; };
    d.type_select_text = [](std::uint64_t token) { return "item " + std::to_string(token); };
    d.token_of_key = [](std::string_view key) -> std::optional<std::uint64_t> {
        if (key == "a")
            return 1;
        return std::nullopt;
    };
    return d;
}

// Root: A (1) with A1 (11) and A2 (12); B (2) with B1 (21); A1 has A1x (111).
std::shared_ptr<Model> sample()
{
    auto model = std::make_shared<Model>();
    model->children[std::nullopt] = { 1, 2 };
    model->children[1] = { 11, 12 };
    model->children[2] = { 21 };
    model->children[11] = { 111 };
    model->expandable = { 1, 2, 11 };
    return model;
}

TEST(OutlineRows, ExpandingAndCollapsingShowsAndHidesChildren)
{
    struct Case {
        std::set<std::uint64_t> expanded;
        std::set<std::uint64_t> expandable; // the sample's when empty
        std::vector<VisibleRow> rows;
        const char* why;
    };
    const Case cases[] = {
        { { 1 }, {}, { { 1, 0 }, { 11, 1 }, { 12, 1 }, { 2, 0 } }, "A expanded, B collapsed" },
        { {}, {}, { { 1, 0 }, { 2, 0 } }, "everything collapsed" },
        { { 1, 11 }, {}, { { 1, 0 }, { 11, 1 }, { 111, 2 }, { 12, 1 }, { 2, 0 } }, "nested expansion" },
        { { 11, 2 }, {}, { { 1, 0 }, { 2, 0 }, { 21, 1 } }, "an expanded child under a collapsed parent stays hidden" },
        { { 1, 2 }, { 2 }, { { 1, 0 }, { 2, 0 }, { 21, 1 } }, "expanded but not expandable shows no children" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto model = sample();
        model->expanded = c.expanded;
        if (!c.expandable.empty())
            model->expandable = c.expandable;
        TreeDriver d = driver_of(model);
        EXPECT_EQ(outline::tree_visible_rows(d), c.rows);
    }
    auto empty = std::make_shared<Model>();
    TreeDriver d = driver_of(empty);
    EXPECT_TRUE(outline::tree_visible_rows(d).empty());
}

class OutlineDriver : public ListFixture {};

TEST_F(OutlineDriver, TheSourceAnswersFromTheDriver)
{
    auto model = sample();
    model->expanded = { 1 };
    model->groups = { 2 };
    RNode node = make_outline();
    outline::install_tree(node, driver_of(model));
    EXPECT_EQ(kit->count("attach_tree"), 1u);
    auto& native = tree_source(node);
    EXPECT_EQ(native.child_count(std::nullopt), 2);
    EXPECT_EQ(native.child_count(1), 2);
    EXPECT_EQ(native.child(1, 1), 12u);
    EXPECT_TRUE(native.is_expandable(11));
    EXPECT_FALSE(native.is_expandable(12));
    EXPECT_TRUE(native.is_group(2));
    EXPECT_TRUE(native.item_flag(1)) << "expanded";
    EXPECT_FALSE(native.item_flag(2));
    EXPECT_EQ(native.type_select(12), "item 12");
    EXPECT_FALSE(native.menu) << "no extra per-item callback";
    EXPECT_FALSE(native.move_denied);
    EXPECT_FALSE(native.move);
    EXPECT_EQ(outline::tree_driver(node)->token_of_key("a"), std::optional<std::uint64_t>(1));
}

TEST_F(OutlineDriver, MovesGoToTheDriverWithRefusalsReported)
{
    auto model = sample();
    TreeDriver d = driver_of(model);
    auto moved = std::make_shared<std::vector<std::tuple<std::uint64_t, Parent, std::optional<std::size_t>>>>();
    d.moves = outline::TreeMovesDriver {
        [](std::uint64_t token, Parent, std::optional<std::size_t>) { return token == 2; },
        [moved](std::uint64_t token, Parent parent, std::optional<std::size_t> index) {
            moved->push_back({ token, parent, index });
        },
    };
    d.item_extra = [](std::uint64_t token) {
        return std::vector<zub_spec::MenuItem> { zub_spec::MenuItem::item("Open " + std::to_string(token), 0) };
    };
    RNode node = make_outline();
    outline::install_tree(node, std::move(d));
    auto& native = tree_source(node);
    EXPECT_TRUE(native.move_denied(2, std::nullopt, 0));
    native.move(12, std::nullopt, 1);
    EXPECT_EQ(native.menu(4).size(), 1u);

    struct Case {
        std::uint64_t token;
        std::optional<std::string> error;
    };
    for (const Case& c : { Case { 11, std::nullopt }, Case { 2, "move denied by the guard" } }) {
        auto result = outline::tree_try_move(node, c.token, 1, 0);
        EXPECT_EQ(result.is_error() ? std::optional(result.error()) : std::nullopt, c.error) << c.token;
    }
    EXPECT_EQ(*moved, (std::vector<std::tuple<std::uint64_t, Parent, std::optional<std::size_t>>> {
                          { 12, std::nullopt, 1 }, { 11, 1, 0 } }));
    EXPECT_EQ(kit->count("update"), 0u) << "a move does not reload the native outline";

    RNode bare = make_outline();
    EXPECT_EQ(outline::tree_try_move(bare, 1, std::nullopt, std::nullopt).error(), "no tree at this node");
    outline::install_tree(bare, driver_of(model));
    EXPECT_EQ(outline::tree_try_move(bare, 1, std::nullopt, std::nullopt).error(), "tree is not movable");
}

TEST_F(OutlineDriver, BindingBuildsOnceAndIsSkippedWhileTheTreeIsBusy)
{
    auto model = sample();
    TreeDriver d = driver_of(model);
    d.measure_rows = false;
    d.row_height = 24;
    d.build_item = [this](std::uint64_t token, RNode cell_root) {
        Built b = build_under(cell_root, token, false);
        return BuiltItem { b.scope, [this, content = b.content](std::uint64_t to) { rebinds.push_back({ content, to }); } };
    };
    RNode node = make_outline();
    outline::install_tree(node, std::move(d));
    layout();
    zub_spec::TreeSource native = tree_source(node);
    Handle cell = new_cell();
    with([&](Tree& t) {
        native.bind(1, cell);
        native.layout_width(cell, 100);
        EXPECT_EQ(native.cell_height(cell), 0.0);
        EXPECT_FALSE(t.tree_state(node)->cells.contains(key_of(cell)));
    });
    EXPECT_TRUE(builds.empty());
    native.bind(1, cell);
    native.bind(2, cell);
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(rebinds.back().second, 2u);
    // Fixed rows take the driver's height at the outline's width.
    EXPECT_EQ(native.cell_height(cell), 24.0);
    EXPECT_EQ(with([&](Tree& t) { return t.node_frame(builds[0].root); }), (Rect { 0, 0, 240, 24 }));
    native.layout_width(cell, 180);
    EXPECT_EQ(with([&](Tree& t) { return t.node_frame(builds[0].root); }), (Rect { 0, 0, 180, 24 }));
}

} // namespace
