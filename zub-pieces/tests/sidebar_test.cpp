#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <zub_core/list/list.hpp>
#include <zub_core/tree_driver/tree_driver.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebar_row.hpp>
#include <zub_pieces/nav/sidebars.hpp>
#include <zub_pieces/nav/sidebar_progress.hpp>
#include <zub_spec/draw_op.hpp>
#include <zub_pieces/structure/items.hpp>

#include <zub_pieces/testing/pieces_fixture.hpp>

namespace {

namespace nav = zub_pieces::nav;
namespace props = zub_spec::props;
using nav::Key;
using nav::NavDrag;
using nav::SidebarRow;
using pieces_support::RNode;

// Columns of destinations: key, title, and the section (key, title) each opens.
nav::NavRows columns(std::vector<std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>> items)
{
    nav::NavRows rows;
    for (auto& [key, section_key, section_title] : items) {
        rows.keys.push_back(key);
        rows.titles.push_back("T" + key);
        rows.icons.push_back(std::nullopt);
        rows.captions.push_back(std::nullopt);
        rows.second_icons.push_back(std::nullopt);
        rows.second_tints.push_back(std::nullopt);
        rows.section_titles.push_back(section_title);
        rows.section_keys.push_back(section_key);
        rows.icon_tints.push_back(std::nullopt);
        rows.menus.emplace_back();
    }
    return rows;
}

std::vector<std::string> ids(const std::vector<SidebarRow>& rows)
{
    std::vector<std::string> out;
    for (const SidebarRow& row : rows)
        out.push_back(row.id + (row.section ? " in " + *row.section : ""));
    return out;
}

TEST(SidebarRows, HeadersStandBeforeTheDestinationsThatOpenThem)
{
    EXPECT_TRUE(nav::sidebar_rows({}).empty());

    auto rows = nav::sidebar_rows(columns({ { "a", {}, {} }, { "b", "s", "Tools" }, { "c", {}, {} } }));
    EXPECT_EQ(ids(rows), (std::vector<std::string> { "item:a", "header:s", "item:b in header:s", "item:c in header:s" }));
    EXPECT_TRUE(rows[1].is_header());
    EXPECT_EQ(rows[1].title, "Tools");
    EXPECT_EQ(rows[1].section_key, "s");
    EXPECT_EQ(rows[2].key, "b");
    EXPECT_EQ(rows[2].title, "Tb");

    // A section without a key is named after the destination that opens it;
    // the absent key of an optional-key selector is the empty key text.
    rows = nav::sidebar_rows(columns({ { "", {}, "Top" }, { "b", {}, "Tools" }, { "c", {}, {} } }));
    EXPECT_EQ(ids(rows), (std::vector<std::string> { "header:", "item: in header:", "header:b", "item:b in header:b",
                                                      "item:c in header:b" }));
    EXPECT_EQ(rows[2].section_key, std::nullopt);
}

TEST(SidebarRows, RegroupRowsFromTheColumnsAndFromTheRowsAgree)
{
    nav::NavRows cols = columns({ { "a", {}, {} }, { "b", "s", "Tools" }, { "c", {}, "Misc" } });
    nav::RegroupRows from_nav = nav::RegroupRows::from_nav(cols);
    std::vector<SidebarRow> rows = nav::sidebar_rows(cols);
    nav::RegroupRows from_sidebar = nav::RegroupRows::from_sidebar(rows);
    EXPECT_EQ(from_nav.keys, from_sidebar.keys);
    EXPECT_EQ(from_nav.headers, (std::vector<bool> { false, true, true }));
    EXPECT_EQ(from_nav.headers, from_sidebar.headers);
    EXPECT_EQ(from_nav.sections, from_sidebar.sections);
}

// A selector over a, b, c (c opens the section "tools"), d, with drag rules.
class RowListDrag : public pieces_support::PiecesTest {
protected:
    RNode build_nav(std::optional<nav::SidebarDrag> drag)
    {
        selection = scope.enter([] { return zub_reactive::Signal<std::string>::create("a"); });
        auto n = nav::nav(*selection);
        for (std::string key : { "a", "b", "c", "d" }) {
            auto item = nav::item(key, "T" + key).page([key] { return zub_pieces::leaves::label(key); });
            if (key == "c")
                item = std::move(item).section(std::string("tools"), "Tools");
            n = std::move(n).items(std::move(item));
        }
        if (drag)
            n = std::move(n).drag(std::move(*drag));
        node = build(std::move(n));
        settle();
        menu = children(children(node).front()).front();
        return node;
    }
    nav::SidebarDrag reorder_rules()
    {
        return nav::SidebarDrag::reorder({ [this](const Key& k) { return !fixed.contains(k); },
                                           [this](Key a, Key b) { moves.push_back(a + ">" + b); } });
    }
    nav::SidebarDrag regroup_rules()
    {
        return nav::SidebarDrag::regroup({ [this](const Key& k) { return fixed.contains(k) ? NavDrag::Fixed : NavDrag::Free; },
                                           [this](nav::NavDrop d) {
                                               moves.push_back(d.key + " to " + d.section.value_or("-") + " before "
                                                               + d.before.value_or("-"));
                                           } });
    }
    std::optional<std::string> id_of(RNode n)
    {
        return zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { return t.node_id(n); });
    }

    std::optional<zub_reactive::Signal<std::string>> selection;
    std::set<std::string> fixed;
    std::vector<std::string> moves;
    RNode node, menu;
};

TEST_F(RowListDrag, NativeAndScriptedMovesFollowTheSameRules)
{
    build_nav(reorder_rules());
    EXPECT_EQ(id_of(menu), "nav_reorder_list");
    EXPECT_EQ(props_of<props::NavMenuProps>(menu).movable, (std::vector<bool> { true, true, true, true }));

    struct Case {
        const char* why;
        std::set<std::string> fixed;
        bool native; // row positions; scripted moves use display positions [a, b, header, c, d]
        std::size_t from, to;
        std::string expect; // the call made, the scripted refusal, or "" for an ignored native move
    };
    const std::vector<Case> cases = {
        { "native within the leading rows", {}, true, 0, 1, "a>b" },
        { "native span over the header", {}, true, 1, 2, "" },
        { "native span over a fixed row", { "b" }, true, 0, 1, "" },
        { "native move of a fixed row", { "d" }, true, 3, 2, "" },
        { "native past the end", {}, true, 0, 9, "" },
        { "native within the section", {}, true, 3, 2, "d>c" },
        { "scripted within the leading rows", {}, false, 1, 0, "b>a" },
        { "scripted span over the header", {}, false, 1, 3, "reorder denied: a fixed row or a section header is in the way" },
        { "scripted span over a fixed row", { "b" }, false, 0, 1, "reorder denied: a fixed row or a section header is in the way" },
        { "scripted from the header", {}, false, 2, 3, "reorder denied: the row is fixed or the target is out of range" },
        { "scripted within the section", {}, false, 4, 3, "d>c" },
    };
    for (const Case& c : cases) {
        fixed = c.fixed;
        moves.clear();
        std::string got;
        if (c.native) {
            emit(menu, zub_spec::events::RowMoved { c.from, c.to });
            settle();
        } else {
            auto answer = zub_core::list::list_try_reorder(menu, c.from, c.to);
            if (!answer)
                got = answer.error();
            else
                EXPECT_EQ(answer.value(), c.to) << c.why;
        }
        if (!moves.empty())
            got = moves.front();
        EXPECT_EQ(got, c.expect) << c.why;
        EXPECT_LE(moves.size(), 1u) << c.why;
    }
}

TEST_F(RowListDrag, ARegroupEventMapsToDropAtOfItsThreeValues)
{
    build_nav(regroup_rules());
    EXPECT_TRUE(props_of<props::NavMenuProps>(menu).regroup);
    // The event: the row it lands before, the dragged row, the section's opening row.
    emit(menu, zub_spec::events::RowRegrouped { 2, 3, 2 });
    settle();
    EXPECT_EQ(moves, (std::vector<std::string> { "d to tools before c" }));

    moves.clear();
    emit(menu, zub_spec::events::RowRegrouped { std::nullopt, 0, 2 });
    settle();
    EXPECT_EQ(moves, (std::vector<std::string> { "a to tools before -" }));

    // A refusal is ignored: b does not open a section.
    moves.clear();
    emit(menu, zub_spec::events::RowRegrouped { std::nullopt, 3, 1 });
    settle();
    EXPECT_TRUE(moves.empty());

    // Scripted: the top of a list whose first row opens no section is the leading section.
    auto answer = zub_core::list::list_try_reorder(menu, 4, 0);
    ASSERT_TRUE(answer);
    EXPECT_EQ(moves, (std::vector<std::string> { "d to - before a" }));
    fixed = { "a" };
    answer = zub_core::list::list_try_reorder(menu, 4, 0);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "regroup denied: a fixed row holds that section");
}

TEST_F(RowListDrag, WithoutDragRulesTheListHasNoHook)
{
    build_nav(std::nullopt);
    EXPECT_EQ(id_of(menu), "nav_menu");
    auto answer = zub_core::list::list_try_reorder(menu, 0, 1);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no list at this node");
    emit(menu, zub_spec::events::RowMoved { 0, 1 });
    settle();
    EXPECT_TRUE(moves.empty());
}

} // namespace

namespace {

TEST(SidebarRows, SectionsAreExpandedUnlessCollapsed)
{
    auto rows = nav::sidebar_rows(columns({ { "a", {}, {} }, { "b", "s", "Tools" }, { "c", {}, "Misc" }, { "d", {}, {} } }));
    EXPECT_EQ(nav::expanded_headers(rows, {}), (std::set<std::string> { "header:s", "header:c" }));
    // A section without a key collapses under the key of the destination that opens it;
    // a collapsed key no section has changes nothing.
    EXPECT_EQ(nav::expanded_headers(rows, { "c", "gone" }), (std::set<std::string> { "header:s" }));
    EXPECT_EQ(nav::expanded_headers(rows, { "s" }), (std::set<std::string> { "header:c" }));
}

std::uint64_t tok(std::string_view key) { return zub_pieces::structure::key_token(key); }

class ComposedSidebars : public RowListDrag {
protected:
    // The sidebar's own node, inside the layout nodes of its modifiers.
    RNode sidebar()
    {
        RNode n = children(children(node).front()).front();
        while (kind(n) == "zub.layout" && !children(n).empty())
            n = children(n).front();
        return n;
    }
};

TEST_F(ComposedSidebars, CollapsedSectionsFollowTheirBinding)
{
    auto collapsed = scope.enter([] { return zub_reactive::Signal<std::set<std::string>>::create({ "tools" }); });
    std::vector<std::string> toggles;
    selection = scope.enter([] { return zub_reactive::Signal<std::string>::create("a"); });
    auto n = nav::nav(*selection)
                 .sections(zub_reactive::AnyBinding<std::set<std::string>>::create(collapsed))
                 .section_callback([&](std::string_view key, bool on) { toggles.push_back(std::string(key) + (on ? "+" : "-")); });
    for (std::string key : { "a", "b", "c", "d" }) {
        auto item = nav::item(key, "T" + key);
        if (key == "b")
            item = std::move(item).section(std::string("tools"), "Tools");
        if (key == "d")
            item = std::move(item).section(std::nullopt, "More");
        n = std::move(n).items(std::move(item));
    }
    node = build(std::move(n));
    settle();
    RNode outline = sidebar();
    EXPECT_EQ(kind(outline), "zub.tree");
    EXPECT_EQ(id_of(outline), "nav_sections");
    EXPECT_EQ(props_of<props::TreeProps>(outline).row_height, 32);
    auto driver = zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { return t.tree_driver(outline); });
    ASSERT_TRUE(driver);
    EXPECT_FALSE(driver->is_expanded(tok("header:tools")));
    EXPECT_TRUE(driver->is_expanded(tok("header:d")));

    emit(outline, zub_spec::events::Disclosure { tok("header:tools"), true });
    settle();
    EXPECT_EQ(collapsed.get_untracked(), (std::set<std::string> {}));
    EXPECT_EQ(toggles, (std::vector<std::string> { "tools+" }));

    collapsed.set({ "d" });
    settle();
    EXPECT_TRUE(driver->is_expanded(tok("header:tools")));
    EXPECT_FALSE(driver->is_expanded(tok("header:d")));
}

TEST_F(ComposedSidebars, TheReorderSidebarListsHeadersAsRowsOf36Points)
{
    kit->set_capability(zub_spec::Cap::NavReorder, zub_spec::Support::Emulated);
    build_nav(reorder_rules());
    RNode list = sidebar();
    EXPECT_EQ(kind(list), "zub.list");
    EXPECT_EQ(id_of(list), "nav_reorder_list");
    EXPECT_EQ(props_of<props::ListProps>(list).row_height, 36);
    auto driver = zub_core::tree::with_tree([&](pieces_support::TreeOps& t) { return t.list_driver(list); });
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->count(), 5u) << "a, b, the Tools header, c, d";

    // The guard holds moves to the rules in display positions.
    EXPECT_FALSE(zub_core::list::list_try_reorder(list, 1, 3)) << "across the header";
    EXPECT_TRUE(moves.empty());
    ASSERT_TRUE(zub_core::list::list_try_reorder(list, 0, 1));
    EXPECT_EQ(moves, (std::vector<std::string> { "a>b" }));
}

} // namespace

namespace {

TEST(SidebarProgress, StateAndRingOfARow)
{
    SidebarRow row;
    row.id = "item:a";
    row.key = "a";
    auto source = [](std::vector<std::pair<std::string, std::optional<double>>> entries) {
        return nav::ProgressSource([entries] { return entries; });
    };
    struct Case {
        const char* why;
        std::vector<std::pair<std::string, std::optional<double>>> entries;
        nav::ProgressState state;
        double fraction;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        { "no entry", { { "b", 0.5 } }, nav::ProgressState::None, 0 },
        { "a fraction", { { "a", 0.25 } }, nav::ProgressState::Determinate, 0.25 },
        { "no fraction", { { "a", std::nullopt } }, nav::ProgressState::Indeterminate, 0 },
        { "not a number is no fraction", { { "a", nan } }, nav::ProgressState::Indeterminate, 0 },
        { "infinite is no fraction", { { "a", INFINITY } }, nav::ProgressState::Indeterminate, 0 },
        { "the first entry counts", { { "a", 0.5 }, { "a", std::nullopt } }, nav::ProgressState::Determinate, 0.5 },
        { "above 1 draws full", { { "a", 1.5 } }, nav::ProgressState::Determinate, 1 },
        { "below 0 draws nothing", { { "a", -2 } }, nav::ProgressState::Determinate, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nav::progress_state(row, source(c.entries)), c.state) << c.why;
        EXPECT_DOUBLE_EQ(nav::ring_fraction(row, source(c.entries)), c.fraction) << c.why;
    }
    EXPECT_EQ(nav::progress_state(row, {}), nav::ProgressState::None) << "no progress function";
    SidebarRow header;
    header.id = "header:s";
    EXPECT_EQ(nav::progress_state(header, source({ { "", 0.5 } })), nav::ProgressState::None);

    zub_pieces::canvas::Draw draw;
    nav::draw_ring(draw, { 20, 20 }, 0.25, std::nullopt);
    ASSERT_EQ(draw.ops().size(), 1u);
    const auto& stroke = std::get<zub_spec::draw::Stroke>(draw.ops()[0].op);
    EXPECT_EQ(std::get<zub_spec::shape::Arc>(stroke.shape.form), (zub_spec::shape::Arc { -90, 90, { 1, 1, 18, 18 } }));
    EXPECT_EQ(stroke.paint, (zub_spec::Paint { zub_geometry::Color { 10.0 / 255, 132.0 / 255, 1.0, 1.0 } }));
}

} // namespace
