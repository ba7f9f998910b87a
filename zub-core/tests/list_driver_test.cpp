// The native list data driver: the section map and its display rows, the
// source the native list calls, translation of native row events, the
// viewport report and the automation operations.

#include "list_support.hpp"

#include <fmt/core.h>

#include <zub_core/list/list.hpp>

using namespace list_support;
namespace list = zub_core::list;
namespace ev = zub_spec::events;
using zub_spec::Event;

namespace {

// ---- Section map

// A map over rows whose section keys are the letters of `keys`.
std::shared_ptr<list::SectionMap> map_of(const std::string& keys)
{
    auto driver = std::make_shared<ListDriver>();
    auto shared_keys = std::make_shared<std::string>(keys);
    driver->count = [shared_keys] { return shared_keys->size(); };
    driver->sections = list::ListSectionsDriver {
        [shared_keys](std::size_t row) { return static_cast<std::uint64_t>((*shared_keys)[row]); }, {}
    };
    auto map = std::make_shared<list::SectionMap>(driver);
    map->ensure();
    return map;
}

std::string shape(const list::SectionMap& map)
{
    std::string out;
    for (const auto& entry : map.entries())
        out += entry.header ? "H" : std::to_string(entry.row);
    return out;
}

TEST(SectionMap, SectionsAreRunsOfEqualKeysEachWithOneHeaderRow)
{
    struct Case {
        std::string keys;
        std::string display;
        std::vector<std::size_t> row_display;
        const char* why;
    };
    const Case cases[] = {
        { "aaba", "H01H2H3", { 1, 2, 4, 6 }, "a key that comes back opens a new section" },
        { "aaaa", "H0123", { 1, 2, 3, 4 }, "one section" },
        { "abc", "H0H1H2", { 1, 3, 5 }, "a section per row" },
        { "", "", {}, "no rows, no entries" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto map = map_of(c.keys);
        EXPECT_EQ(shape(*map), c.display);
        EXPECT_EQ(map->row_display(), c.row_display);
        EXPECT_FALSE(map->stale());
    }
}

TEST(SectionMap, HeaderKeysDifferForARepeatedSectionKeyAndStayAcrossRebuilds)
{
    auto map = map_of("aaba");
    auto first = map->header_key(0), second = map->header_key(3), third = map->header_key(5);
    ASSERT_TRUE(first && second && third);
    EXPECT_NE(*first, *third) << "the two sections of key a";
    EXPECT_NE(*first, *second);
    EXPECT_EQ(*first, list::header_key('a', 0));
    EXPECT_EQ(*third, list::header_key('a', 1));
    EXPECT_FALSE(map->header_key(1)) << "a row entry has no header key";
    map->mark_stale();
    map->ensure();
    EXPECT_EQ(map->header_key(5), third);
}

TEST(SectionMap, SpansGiveASectionsDisplayRowsAndItsOrdinal)
{
    auto map = map_of("aaba");
    struct Case {
        std::size_t display;
        std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> span; // first, last, ordinal
    };
    const Case cases[] = {
        { 0, std::nullopt }, // a header
        { 1, std::tuple { 1, 2, 1 } },
        { 2, std::tuple { 1, 2, 1 } },
        { 3, std::nullopt },
        { 4, std::tuple { 4, 4, 2 } },
        { 6, std::tuple { 6, 6, 3 } }, // the last section ends at the last display row
        { 7, std::nullopt }, // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        auto span = map->span(c.display);
        ASSERT_EQ(span.has_value(), c.span.has_value());
        if (span) {
            EXPECT_EQ(std::tuple(span->first, span->last, span->ordinal), *c.span);
            // A row's data row is its display row less the ordinal.
            EXPECT_EQ(map->entry(c.display)->row, c.display - span->ordinal);
        }
    }
}

TEST(SectionMap, TheMapFollowsTheRowCountButAChangedKeyOnlyAfterAReload)
{
    auto driver = std::make_shared<ListDriver>();
    auto keys = std::make_shared<std::string>("aab");
    driver->count = [keys] { return keys->size(); };
    driver->sections = list::ListSectionsDriver {
        [keys](std::size_t row) { return static_cast<std::uint64_t>((*keys)[row]); }, {}
    };
    list::SectionMap map(driver);
    EXPECT_TRUE(map.stale()) << "a new map is stale";
    map.ensure();
    EXPECT_EQ(shape(map), "H01H2");
    (*keys)[1] = 'b';
    map.ensure();
    EXPECT_EQ(shape(map), "H01H2") << "same count: not rebuilt";
    *keys += "b";
    map.ensure();
    EXPECT_EQ(shape(map), "H0H123") << "the count changed";
    (*keys)[0] = 'b';
    map.mark_stale();
    map.ensure();
    EXPECT_EQ(shape(map), "H0123");
}

// ---- The source

class ListDriverTest : public ListFixture {
protected:
    // A sectioned list over the section keys, realised and laid out.
    RNode sectioned(const std::string& keys, ListDriver d)
    {
        RNode list = make_list();
        add_sections(d, keys);
        list::install_list(list, std::move(d));
        layout();
        return list;
    }
};

TEST_F(ListDriverTest, TheSourceCountsKeysAndMarksDisplayRows)
{
    RNode list = sectioned("aaba", driver(4));
    auto& native = source(list);
    EXPECT_EQ(native.row_count(), 7u);
    EXPECT_EQ(native.row_key(1), 1000u);
    EXPECT_EQ(native.row_key(6), 1003u);
    EXPECT_EQ(native.row_key(5), list::header_key('a', 1));
    std::vector<bool> headers;
    for (std::size_t d = 0; d < 8; ++d)
        headers.push_back(native.is_header(d));
    EXPECT_EQ(headers, (std::vector<bool> { true, false, false, true, false, true, false, false }));
    // Binding a display row builds its data row; a header builds the section's header.
    native.bind(4, new_cell());
    native.bind(3, new_cell());
    native.bind(9, new_cell()); // past the end: nothing shows there
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].row, 2u);
    EXPECT_FALSE(builds[0].header);
    EXPECT_EQ(builds[1].row, 2u);
    EXPECT_TRUE(builds[1].header);

    RNode plain = make_list();
    list::install_list(plain, driver(3));
    EXPECT_EQ(source(plain).row_count(), 3u);
    EXPECT_EQ(source(plain).row_key(2), 1002u);
    EXPECT_FALSE(source(plain).is_header);
}

TEST_F(ListDriverTest, DragsAreClampedToTheDraggedRowsSection)
{
    struct Case {
        std::size_t from, to; // display rows
        std::int64_t guard_answer; // the data row the guard accepts (negative refuses)
        std::int64_t target; // what the native list is told
        std::optional<std::pair<std::size_t, std::size_t>> guard_asked; // data rows
        const char* why;
    };
    const Case cases[] = {
        { 1, 5, 1, 2, std::pair { 0, 1 }, "a drag out of the section is clamped to its last row" },
        { 2, 0, 0, 1, std::pair { 1, 0 }, "and to its first row above" },
        { 1, 2, -1, -1, std::pair { 0, 1 }, "the guard refuses" },
        { 1, 2, 3, -1, std::pair { 0, 1 }, "the guard's answer lies in another section" },
        { 0, 2, 1, -1, std::nullopt, "a header is not dragged" },
        { 9, 2, 1, -1, std::nullopt, "past the end" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ListDriver d = driver(4);
        auto asked = std::make_shared<std::optional<std::pair<std::size_t, std::size_t>>>();
        auto moved = std::make_shared<std::vector<std::pair<std::size_t, std::size_t>>>();
        d.reorder = list::ListReorderDriver {
            [asked, answer = c.guard_answer](std::size_t from, std::size_t to) {
                *asked = std::pair { from, to };
                return answer;
            },
            [moved](std::size_t from, std::size_t to) { moved->push_back({ from, to }); },
        };
        RNode list = sectioned("aaba", std::move(d));
        EXPECT_EQ(source(list).reorder_target(c.from, c.to), c.target);
        EXPECT_EQ(*asked, c.guard_asked);
        with([&](Tree& t) { t.remove_subtree(list); });
    }
}

TEST_F(ListDriverTest, ADragMoveMovesDataRowsWithinTheSectionAndRebuildsTheMap)
{
    ListDriver d = driver(4);
    auto moved = std::make_shared<std::vector<std::pair<std::size_t, std::size_t>>>();
    d.reorder = list::ListReorderDriver { [](std::size_t, std::size_t to) { return static_cast<std::int64_t>(to); },
                                          [moved](std::size_t from, std::size_t to) { moved->push_back({ from, to }); } };
    RNode list = sectioned("aaba", std::move(d));
    source(list).reorder_commit(1, 5);
    EXPECT_TRUE(list::section_map(list)->stale()) << "rebuilt at its next use";
    source(list).reorder_commit(3, 4); // from a header: nothing
    EXPECT_EQ(*moved, (std::vector<std::pair<std::size_t, std::size_t>> { { 0, 1 } }));

    // Without sections the pair is the driver's, in data rows.
    ListDriver plain_driver = driver(4);
    plain_driver.reorder = list::ListReorderDriver {
        [](std::size_t, std::size_t) { return std::int64_t { 3 }; },
        [moved](std::size_t from, std::size_t to) { moved->push_back({ from, to }); },
    };
    RNode plain = make_list();
    list::install_list(plain, std::move(plain_driver));
    EXPECT_EQ(source(plain).reorder_target(0, 9), 3);
    source(plain).reorder_commit(0, 9);
    EXPECT_EQ(moved->back(), (std::pair<std::size_t, std::size_t> { 0, 9 }));
}

TEST_F(ListDriverTest, SwipesTranslateRowsAndSectionedListsOfferNoDelete)
{
    auto performed = std::make_shared<std::vector<std::tuple<std::size_t, zub_spec::SwipeEdge, std::size_t>>>();
    auto with_editing = [&](ListDriver d) {
        d.delete_ = list::ListDeleteDriver { [](std::size_t) { return true; }, [](std::size_t) {} };
        d.swipe = list::ListSwipeDriver {
            [](std::size_t row, zub_spec::SwipeEdge edge) {
                return std::vector<zub_spec::ListSwipeAction> {
                    { .title = fmt::format("{}{}", edge == zub_spec::SwipeEdge::Trailing ? "t" : "l", row) }
                };
            },
            [performed](std::size_t row, zub_spec::SwipeEdge edge, std::size_t action) {
                performed->push_back({ row, edge, action });
            },
        };
        return d;
    };
    RNode list = sectioned("aab", with_editing(driver(3)));
    auto& native = source(list);
    EXPECT_FALSE(native.can_delete);
    EXPECT_FALSE(native.delete_row);
    EXPECT_EQ(native.swipe_actions(4, true).at(0).title, "t2");
    EXPECT_EQ(native.swipe_actions(1, false).at(0).title, "l0");
    EXPECT_TRUE(native.swipe_actions(3, true).empty()) << "a header";
    EXPECT_TRUE(native.swipe_actions(5, true).empty()) << "past the end";
    native.swipe_perform(2, true, 0);
    native.swipe_perform(0, true, 0);
    EXPECT_EQ(*performed, (std::vector<std::tuple<std::size_t, zub_spec::SwipeEdge, std::size_t>> {
                              { 1, zub_spec::SwipeEdge::Trailing, 0 } }));

    RNode plain = make_list();
    list::install_list(plain, with_editing(driver(3)));
    EXPECT_TRUE(source(plain).can_delete);
    EXPECT_TRUE(source(plain).delete_row);
}

TEST_F(ListDriverTest, TheFirstVisibleRowIsReportedOnlyWhenItChanges)
{
    ListDriver d = driver(4);
    d.reports_viewport = true;
    RNode list = sectioned("aaba", std::move(d));
    std::vector<double> reported;
    with([&](Tree& t) {
        t.on_event(list, [&](const Event& e) {
            if (const auto* custom = e.get_if<ev::Custom>(); custom && custom->name == ev::LIST_FIRST_VISIBLE)
                reported.push_back(custom->number);
        });
    });
    auto& native = source(list);
    native.viewport(0); // a header: its section's first data row
    native.viewport(1); // the same data row again
    native.viewport(4);
    native.viewport(4);
    native.viewport(9); // past the end: ignored
    native.viewport(6);
    EXPECT_EQ(reported, (std::vector<double> { 0, 2, 3 }));

    RNode quiet = make_list();
    list::install_list(quiet, driver(2));
    EXPECT_FALSE(source(quiet).viewport);
}

// ---- Native events

TEST_F(ListDriverTest, RowEventsOfSectionedListsAreRewrittenToDataRowsOrDropped)
{
    RNode list = sectioned("aaba", driver(4));
    RNode plain = make_list();
    list::install_list(plain, driver(4));
    struct Case {
        bool sectioned;
        Event native;
        std::optional<Event> queued;
        const char* why;
    };
    const Case cases[] = {
        { true, ev::Selected { 3 }, std::nullopt, "a header selected natively queues nothing" },
        { true, ev::Selected { 2 }, ev::Selected { 1 }, "a row selected" },
        { true, ev::Selected { ~std::size_t { 0 } }, ev::Selected { ~std::size_t { 0 } }, "no row stays as it is" },
        { true, ev::Activated { 4 }, ev::Activated { 2 }, "activated at display row 4" },
        { true, ev::Activated { 0 }, std::nullopt, "a header activated" },
        { true, ev::Activated { 7 }, std::nullopt, "past the end" },
        { true, ev::RowsSelected { { 0, 1, 4, 5, 6, 12 } }, ev::RowsSelected { { 0, 2, 3 } },
          "headers and rows past the end are left out" },
        { true, ev::RowsSelected { {} }, ev::RowsSelected { {} }, "an empty selection" },
        { true, ev::Pressed {}, ev::Pressed {}, "other events pass" },
        { false, ev::Selected { 3 }, ev::Selected { 3 }, "a list without sections" },
    };
    std::vector<Event> seen;
    with([&](Tree& t) {
        t.on_event(list, [&](const Event& e) { seen.push_back(e); });
        t.on_event(plain, [&](const Event& e) { seen.push_back(e); });
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode node = c.sectioned ? list : plain;
        EXPECT_EQ(list::translate_native_event(node.id(), c.native), c.queued);
        // The same through the toolkit's sink, as the native list reports it.
        seen.clear();
        kit->emit(node.id(), c.native);
        EXPECT_EQ(seen, c.queued ? std::vector<Event> { *c.queued } : std::vector<Event> {});
    }
}

// ---- Automation

class ListAutomation : public ListDriverTest {
protected:
    // A reorderable list whose guard answers `answer` (the asked row when none).
    RNode reorderable(const std::string& keys, std::optional<std::int64_t> answer = std::nullopt)
    {
        ListDriver d = driver(keys.size());
        d.reorder = list::ListReorderDriver {
            [this, answer](std::size_t from, std::size_t to) {
                guard_asked.push_back({ from, to });
                return answer.value_or(static_cast<std::int64_t>(to));
            },
            [this](std::size_t from, std::size_t to) { moves.push_back({ from, to }); },
        };
        RNode list = make_list();
        if (!keys.empty() && keys != std::string(keys.size(), '-'))
            add_sections(d, keys);
        list::install_list(list, std::move(d));
        return list;
    }
    std::vector<std::pair<std::size_t, std::size_t>> guard_asked;
    std::vector<std::pair<std::size_t, std::size_t>> moves;
};

TEST_F(ListAutomation, ReorderRefusalsAndResults)
{
    struct Case {
        std::string keys; // "-" rows: no sections
        std::optional<std::int64_t> answer;
        std::size_t from, to;
        zub_core::list::ListResult result;
        std::vector<std::pair<std::size_t, std::size_t>> moves;
        const char* why;
    };
    using zub_base::Err;
    const Case cases[] = {
        { "----", std::nullopt, 1, 3, 3, { { 1, 3 } }, "moved" },
        { "----", std::nullopt, 2, 2, 2, {}, "from = to moves nothing but still reloads" },
        { "----", 9, 0, 1, 3, { { 0, 3 } }, "the answer is clamped to the last row" },
        { "----", -1, 0, 1, Err(std::string("reorder denied by the guard")), {}, "denied" },
        { "----", std::nullopt, 0, 4, Err(std::string("row index out of bounds")), {}, "to past the end" },
        { "----", std::nullopt, 4, 0, Err(std::string("row index out of bounds")), {}, "from past the end" },
        { "aaba", std::nullopt, 0, 3, 1, { { 0, 1 } }, "clamped into the row's section" },
        { "aaba", 2, 0, 1, Err(std::string("reorder would leave the row's section")), {}, "the guard leaves it" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        moves.clear();
        RNode list = reorderable(c.keys, c.answer);
        auto before = patches<props::ListPatch>(list).size();
        auto result = list::list_try_reorder(list, c.from, c.to);
        ASSERT_EQ(result.is_ok(), c.result.is_ok());
        if (result.is_ok())
            EXPECT_EQ(result.value(), c.result.value());
        else
            EXPECT_EQ(result.error(), c.result.error());
        EXPECT_EQ(moves, c.moves);
        // A refusal changes nothing; a result reloads the list.
        EXPECT_EQ(patches<props::ListPatch>(list).size(), before + (result.is_ok() ? 1 : 0));
        with([&](Tree& t) { t.remove_subtree(list); });
    }
    RNode bare = make_list();
    EXPECT_EQ(list::list_try_reorder(bare, 0, 1).error(), "no list at this node");
    list::install_list(bare, driver(2));
    EXPECT_EQ(list::list_try_reorder(bare, 0, 1).error(), "list is not reorderable");
}

TEST_F(ListAutomation, AScriptedReorderAnswersInsteadOfTheDriverUntilItsNodeIsReleased)
{
    RNode list = reorderable("----");
    list::set_scripted_reorder(list, [](std::size_t, std::size_t) -> zub_base::Result<std::size_t, std::string_view> {
        return zub_base::Err(std::string_view("scripted refusal"));
    });
    EXPECT_EQ(list::list_try_reorder(list, 0, 1).error(), "scripted refusal");
    EXPECT_TRUE(moves.empty());
    list::set_scripted_reorder(list, [](std::size_t, std::size_t to) -> zub_base::Result<std::size_t, std::string_view> {
        return to + 10;
    });
    EXPECT_EQ(list::list_try_reorder(list, 0, 1).value(), 11u);
    list::set_scripted_reorder(list, {});
    EXPECT_EQ(list::list_try_reorder(list, 0, 1).value(), 1u) << "removed: the driver answers";

    // The hook of a node goes with the node.
    auto held = std::make_shared<int>(0);
    list::set_scripted_reorder(list, [held](std::size_t, std::size_t) -> zub_base::Result<std::size_t, std::string_view> {
        return 0;
    });
    EXPECT_EQ(held.use_count(), 2);
    with([&](Tree& t) { t.remove_subtree(list); });
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_EQ(list::list_try_reorder(list, 0, 1).error(), "no list at this node");
}

TEST_F(ListAutomation, DeleteAndSwipeRefusalsAndResults)
{
    ListDriver d = driver(3);
    auto deleted = std::make_shared<std::vector<std::size_t>>();
    auto pressed = std::make_shared<std::vector<std::size_t>>();
    d.delete_ = list::ListDeleteDriver { [](std::size_t row) { return row != 1; },
                                         [deleted](std::size_t row) { deleted->push_back(row); } };
    d.swipe = list::ListSwipeDriver {
        [](std::size_t, zub_spec::SwipeEdge) {
            return std::vector<zub_spec::ListSwipeAction> { { .title = "Pin" }, { .title = "Remove" } };
        },
        [pressed](std::size_t row, zub_spec::SwipeEdge, std::size_t action) { pressed->push_back(row * 10 + action); },
    };
    RNode list = make_list();
    list::install_list(list, std::move(d));

    struct DeleteCase {
        std::size_t row;
        std::optional<std::string> error;
    };
    for (const DeleteCase& c : { DeleteCase { 0, {} }, DeleteCase { 1, "delete denied by the guard" },
                                 DeleteCase { 3, "row index out of bounds" } }) {
        auto result = list::list_try_delete(list, c.row);
        EXPECT_EQ(result.is_error() ? std::optional(result.error()) : std::nullopt, c.error) << c.row;
    }
    EXPECT_EQ(*deleted, std::vector<std::size_t> { 0 });

    struct SwipeCase {
        std::size_t row, action;
        std::optional<std::string_view> expected;
        zub_base::Result<std::string, std::string> result;
    };
    using zub_base::Err;
    const SwipeCase swipes[] = {
        { 2, 1, std::nullopt, std::string("Remove") },
        { 2, 0, "Pin", std::string("Pin") },
        { 2, 0, "Remove", Err(std::string("the offer holds \"Pin\", expected \"Remove\" — not pressed")) },
        { 2, 2, std::nullopt, Err(std::string("no such action in this row's offer")) },
        { 5, 0, std::nullopt, Err(std::string("row index out of bounds")) },
    };
    for (const SwipeCase& c : swipes) {
        auto result = list::list_try_swipe(list, c.row, zub_spec::SwipeEdge::Trailing, c.action, c.expected);
        ASSERT_EQ(result.is_ok(), c.result.is_ok());
        EXPECT_EQ(result.is_ok() ? result.value() : result.error(),
                  c.result.is_ok() ? c.result.value() : c.result.error());
    }
    EXPECT_EQ(*pressed, (std::vector<std::size_t> { 21, 20 }));

    RNode bare = make_list();
    EXPECT_EQ(list::list_try_delete(bare, 0).error(), "no list at this node");
    EXPECT_EQ(list::list_try_swipe(bare, 0, zub_spec::SwipeEdge::Leading, 0, {}).error(), "no list at this node");
    list::install_list(bare, driver(2));
    EXPECT_EQ(list::list_try_delete(bare, 0).error(), "list is not deletable");
    EXPECT_EQ(list::list_try_swipe(bare, 0, zub_spec::SwipeEdge::Leading, 0, {}).error(), "list has no swipe actions");
}

} // namespace
