#include <gtest/gtest.h>

#include <map>
#include <set>

#include <zub_pieces/nav/sidebar_rules.hpp>

namespace {

using namespace zub_pieces::nav;
using Drop = NavDrop;
using Titles = std::vector<std::optional<std::string>>;

// Rows A (opens s1), B, C (opens s2), D.
RegroupRows two_sections()
{
    return { { "A", "B", "C", "D" }, { true, false, true, false }, { "s1", std::nullopt, "s2", std::nullopt } };
}

DragClass classes(std::map<std::string, NavDrag> special = {})
{
    return [special](const Key& k) {
        auto it = special.find(k);
        return it == special.end() ? NavDrag::Free : it->second;
    };
}

// "refused: text", "unchanged", or "A s1 before B".
std::string describe(const RuleOutcome<Drop>& o)
{
    if (o.is_refused())
        return "refused: " + std::string(o.refusal());
    if (o.is_unchanged())
        return "unchanged";
    const Drop& d = o.value();
    return d.key + " " + d.section.value_or("-") + " before " + d.before.value_or("-");
}

TEST(SidebarRules, DisplayDropTable)
{
    RegroupRows flat { { "A", "B", "C" }, { false, false, false }, { std::nullopt, std::nullopt, std::nullopt } };
    RegroupRows none;
    struct Case {
        const char* why;
        const RegroupRows* rows;
        std::map<std::string, NavDrag> classes;
        std::size_t from, to;
        std::string expect;
    };
    RegroupRows sections = two_sections();
    const std::vector<Case> cases = {
        { "no rows", &none, {}, 0, 0, "refused: regroup denied: the row is a section header or out of range" },
        { "flat, A to the end", &flat, {}, 0, 2, "A - before -" },
        { "flat, B in place", &flat, {}, 1, 1, "unchanged" },
        { "flat, A in place", &flat, {}, 0, 0, "unchanged" },
        { "dragging a header", &sections, {}, 0, 2, "refused: regroup denied: the row is a section header or out of range" },
        { "from past the end", &sections, {}, 6, 0, "refused: regroup denied: the row is a section header or out of range" },
        { "to past the end", &sections, {}, 1, 6, "refused: regroup denied: the target is out of range" },
        { "C above the first header", &sections, {}, 4, 0, "refused: regroup denied: no section above the first header" },
        { "C to the end of s1", &sections, {}, 4, 3, "C s1 before -" },
        { "A to the end of s2", &sections, {}, 1, 5, "A s2 before -" },
        { "D before A", &sections, {}, 5, 1, "D s1 before A" },
        { "fixed dragged row", &sections, { { "D", NavDrag::Fixed } }, 5, 1, "refused: regroup denied: the row is fixed or out of range" },
        { "fixed opener holds s1", &sections, { { "A", NavDrag::Fixed } }, 5, 1, "refused: regroup denied: a fixed row holds that section" },
        { "sorted row in place", &sections, { { "B", NavDrag::Sorted } }, 2, 2, "refused: regroup denied: the row keeps its section's sorted order" },
        { "sorted row to s2", &sections, { { "B", NavDrag::Sorted } }, 2, 5, "B s2 before -" },
        { "last row of s2 at its end", &sections, {}, 5, 5, "unchanged" },
        { "B just before C's header is s1's end", &sections, {}, 2, 2, "unchanged" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(c.rows->display_drop(classes(c.classes), c.from, c.to)), c.expect) << c.why;
    }
}

TEST(SidebarRules, DropAtTable)
{
    RegroupRows rows = two_sections();
    struct Case {
        const char* why;
        std::map<std::string, NavDrag> classes;
        std::size_t row, section;
        std::optional<std::size_t> before;
        std::string expect;
    };
    const std::vector<Case> cases = {
        { "D before A", {}, 3, 0, 0, "D s1 before A" },
        { "no section at B", {}, 3, 1, std::nullopt, "refused: regroup denied: no section starts at that row" },
        { "section past the end", {}, 3, 4, std::nullopt, "refused: regroup denied: no section starts at that row" },
        { "before itself", {}, 1, 0, 1, "refused: regroup denied: the row it lands before is not in that section" },
        { "before in another section", {}, 1, 0, 3, "refused: regroup denied: the row it lands before is not in that section" },
        { "row past the end", {}, 4, 0, std::nullopt, "refused: regroup denied: the row is fixed or out of range" },
        { "fixed row already in the section", { { "B", NavDrag::Fixed } }, 0, 0, std::nullopt, "refused: regroup denied: a fixed row holds that section" },
        { "fixed row elsewhere does not matter", { { "B", NavDrag::Fixed } }, 3, 2, 2, "D s2 before C" },
        { "A before the row after it", {}, 0, 0, 1, "unchanged" },
        { "B at the end of its section", {}, 1, 0, std::nullopt, "unchanged" },
        { "A to the end of its section", {}, 0, 0, std::nullopt, "A s1 before -" },
        { "sorted C moved in s2", { { "C", NavDrag::Sorted } }, 2, 2, std::nullopt, "refused: regroup denied: the row keeps its section's sorted order" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(rows.drop_at(classes(c.classes), c.row, c.section, c.before)), c.expect) << c.why;
}

TEST(SidebarRules, SectionWithoutKeyAndLeadingRows)
{
    // X above every header, then A opening a section without a key.
    RegroupRows rows { { "X", "A", "B" }, { false, true, false }, { std::nullopt, std::nullopt, std::nullopt } };
    // Display list: [X, header, A, B]. B dropped at the top joins the leading section.
    EXPECT_EQ(describe(rows.display_drop(classes(), 3, 0)), "B - before X");
    EXPECT_EQ(describe(rows.display_drop(classes(), 0, 3)), "X - before -");
}

TEST(SidebarRules, CallbackIsAskedOncePerInspectedRow)
{
    RegroupRows rows = two_sections();
    std::map<std::string, int> asked;
    DragClass drag = [&](const Key& k) {
        ++asked[k];
        return NavDrag::Free;
    };
    (void)rows.drop_at(drag, 1, 0, std::nullopt);
    EXPECT_EQ(asked, (std::map<std::string, int> { { "A", 1 }, { "B", 1 } }));
}

// A, B, C where B opens a section; B may be made fixed.
struct ReorderFixture {
    std::vector<Key> keys { "A", "B", "C", "D" };
    Titles titles { std::nullopt, std::nullopt, "Tools", std::nullopt };
    std::set<std::string> fixed;
    std::vector<std::pair<Key, Key>> calls;
    NavReorder rules()
    {
        return { [this](const Key& k) { return !fixed.contains(k); },
                 [this](Key moved, Key target) { calls.emplace_back(std::move(moved), std::move(target)); } };
    }
};

TEST(SidebarRules, ScriptedReorderTable)
{
    // Display list: [A, B, header, C, D].
    struct Case {
        const char* why;
        std::set<std::string> fixed;
        std::size_t from, to;
        std::string expect; // the answer, or the refusal text
        std::vector<std::pair<Key, Key>> calls;
    };
    const std::vector<Case> cases = {
        { "A down to B", {}, 0, 1, "1", { { "A", "B" } } },
        { "B up to A passes the key that stood at to", {}, 1, 0, "0", { { "B", "A" } } },
        { "D up to C", {}, 4, 3, "3", { { "D", "C" } } },
        { "in place", {}, 1, 1, "1", {} },
        { "across the header", {}, 1, 3, "reorder denied: a fixed row or a section header is in the way", {} },
        { "onto the header", {}, 1, 2, "reorder denied: a fixed row or a section header is in the way", {} },
        { "from the header", {}, 2, 0, "reorder denied: the row is fixed or the target is out of range", {} },
        { "fixed dragged row", { "A" }, 0, 1, "reorder denied: the row is fixed or the target is out of range", {} },
        { "to past the end", {}, 0, 5, "reorder denied: the row is fixed or the target is out of range", {} },
        { "from past the end", {}, 7, 0, "reorder denied: the row is fixed or the target is out of range", {} },
        { "fixed target", { "B" }, 0, 1, "reorder denied: a fixed row or a section header is in the way", {} },
    };
    for (const Case& c : cases) {
        ReorderFixture f;
        f.fixed = c.fixed;
        auto answer = script_nav_reorder(f.keys, f.titles, f.rules(), c.from, c.to);
        EXPECT_EQ(answer ? std::to_string(answer.value()) : std::string(answer.error()), c.expect) << c.why;
        EXPECT_EQ(f.calls, c.calls) << c.why;
    }
}

// Native moves (row positions) and scripted moves (display positions) of the
// same rows are held to the same span rule.
TEST(SidebarRules, NativeAndScriptedMovesAgree)
{
    struct Case {
        const char* why;
        std::set<std::string> fixed;
        std::size_t row_from, row_to; // native, row positions
        std::size_t shown_from, shown_to; // scripted, display positions
        bool allowed;
    };
    // Rows A, B, C (opens Tools), D; display list [A, B, header, C, D].
    const std::vector<Case> cases = {
        { "within the leading rows", {}, 0, 1, 0, 1, true },
        { "within the section", {}, 3, 2, 4, 3, true },
        { "span over a header", {}, 1, 2, 1, 3, false },
        { "span over a header, upwards", {}, 3, 0, 4, 0, false },
        { "span over a fixed row", { "B" }, 0, 1, 0, 1, false },
        { "fixed target upwards", { "A" }, 1, 0, 1, 0, false },
        { "fixed moved row", { "D" }, 3, 2, 4, 3, false },
        { "in place", {}, 2, 2, 3, 3, true },
    };
    for (const Case& c : cases) {
        ReorderFixture f;
        f.fixed = c.fixed;
        EXPECT_EQ(native_move_allowed(f.keys, f.titles, f.rules(), c.row_from, c.row_to), c.allowed) << c.why;
        EXPECT_EQ(script_nav_reorder(f.keys, f.titles, f.rules(), c.shown_from, c.shown_to).is_ok(), c.allowed)
            << c.why;
    }
    ReorderFixture f;
    EXPECT_FALSE(native_move_allowed(f.keys, f.titles, f.rules(), 0, 4)) << "target past the end";
    // A native move over the fixed middle row: the span check catches what a
    // check of the two ends alone would let through.
    f.keys = { "A", "B", "C" };
    f.titles = {};
    f.fixed = { "B" };
    EXPECT_FALSE(native_move_allowed(f.keys, f.titles, f.rules(), 0, 2));
}

TEST(SidebarRules, FromSidebarRows)
{
    using Row = SidebarRow;
    auto header = [](std::string id, std::optional<std::string> section_key) {
        Row r;
        r.id = std::move(id);
        r.section_key = std::move(section_key);
        return r;
    };
    auto item = [](std::string k) {
        Row r;
        r.id = "item:" + k;
        r.key = k;
        return r;
    };
    // Two headers in a row: the second counts. A trailing header is dropped.
    std::vector<Row> rows = { item("a"), header("header:x", "x"), header("header:y", "y"), item("b"), item("c"),
                              header("header:c", std::nullopt), item("d"), header("header:z", "z") };
    RegroupRows r = RegroupRows::from_sidebar(rows);
    EXPECT_EQ(r.keys, (std::vector<Key> { "a", "b", "c", "d" }));
    EXPECT_EQ(r.headers, (std::vector<bool> { false, true, false, true }));
    EXPECT_EQ(r.sections, (Titles { std::nullopt, "y", std::nullopt, std::nullopt }));
}

TEST(SidebarRules, DragClassOfReorderRules)
{
    auto drag = SidebarDrag::reorder({ [](const Key& k) { return k == "free"; }, [](Key, Key) {} });
    EXPECT_EQ(drag.drag("free"), NavDrag::Free);
    EXPECT_EQ(drag.drag("other"), NavDrag::Fixed);
}

} // namespace
