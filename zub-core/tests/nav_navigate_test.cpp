// navigate: the empty route, one segment, absolute paths matched by position
// or offered, pending segments, fallbacks; and the route observer.

#include "nav_support.hpp"

#include <zub_core/nav/back.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/route.hpp>

using namespace nav_support;
using namespace zub_core::nav;

namespace {

using Strings = std::vector<std::string>;

class Navigate : public NavFixture {
protected:
    void TearDown() override
    {
        set_nav_observer({});
        NavFixture::TearDown();
    }
    // Records what the observer hears as "route" or "route|label".
    void observe()
    {
        set_nav_observer([this](std::string_view route, std::optional<std::string_view> label) {
            heard.push_back(std::string(route) + (label ? "|" + std::string(*label) : ""));
        });
    }
    Strings heard;
};

TEST_F(Navigate, TheEmptyRouteStopsAtTheFirstLevelThatReturnsToItsRoot)
{
    auto outer = level("outer", 0, { "a" });
    auto middle = level("middle", 1, { "b" });
    auto inner = level("inner", 2); // at its root already: declines
    add(outer);
    add(middle);
    add(inner);
    EXPECT_TRUE(navigate(""));
    EXPECT_EQ(take_log(), (Strings { "inner.open()", "middle.open()" }));
    EXPECT_EQ(outer->pages, (Strings { "a" }));

    EXPECT_TRUE(navigate("/"));
    EXPECT_FALSE(navigate("")); // every level at its root now
}

TEST_F(Navigate, OneSegmentGoesToTheFrontmostLevelThatTakesIt)
{
    auto outer = level("outer", 0, {}, { "x" });
    auto cover = level("cover", 0, {}, { "x" });
    cover->layer = 1;
    add(cover);
    add(outer);
    EXPECT_TRUE(navigate("x"));
    EXPECT_EQ(take_log(), (Strings { "cover.open(x)" }));
}

TEST_F(Navigate, AMatchByPositionWinsOverOfferingTheHead)
{
    auto selector = level("selector", 0, { "library" }, { "start", "library" });
    selector->selector = true;
    auto stack = level("stack", 1, { "history" });
    add(selector);
    add(stack);
    EXPECT_TRUE(navigate("library/bookmarks"));
    EXPECT_EQ(take_log(), (Strings { "stack.open()", "stack.accept(bookmarks)" }));
    EXPECT_EQ(selector->pages, (Strings { "library" }));
    EXPECT_EQ(current_route(), "library/bookmarks");
}

TEST_F(Navigate, AnOfferedHeadHandsTheRestToAnActiveLevelInside)
{
    auto selector = level("selector", 0, { "start" }, { "start", "library" });
    selector->selector = true;
    auto stack = level("stack", 1, { "old" }); // the library page was built already
    add(selector);
    add(stack);
    EXPECT_TRUE(navigate("library/history"));
    EXPECT_EQ(take_log(), (Strings { "selector.open(library)", "stack.open()", "stack.accept(history)" }));
    EXPECT_EQ(current_route(), "library/history");
}

TEST_F(Navigate, AnOfferedHeadLeavesTheRestPendingForTheLevelBuiltLater)
{
    auto selector = level("selector", 0, { "start" }, { "start", "library" });
    selector->selector = true;
    add(selector);
    EXPECT_TRUE(navigate("library/history"));
    take_log();
    // The library page is built at the end of the turn; its stack registers then.
    auto stack = level("stack", 1, { "restored" });
    add(stack);
    EXPECT_EQ(take_log(), (Strings { "stack.open()", "stack.accept(history)" }));
    EXPECT_EQ(current_route(), "library/history");
}

TEST_F(Navigate, ALevelBuiltWhileTheHeadIsShownTakesTheRestAndIsNotResetAgain)
{
    auto selector = level("selector", 0, { "start" }, { "start", "library" });
    selector->selector = true;
    auto stack = level("stack", 1);
    NavController c = selector->controller();
    auto open = c.open;
    c.open = [&, open](std::string_view s) {
        bool took = open(s);
        if (took && s == "library")
            add(stack); // the page and its stack are built at once
        return took;
    };
    register_nav(std::move(c));
    EXPECT_TRUE(navigate("library/history/item"));
    EXPECT_EQ(take_log(), (Strings { "selector.open(library)", "stack.open()", "stack.accept(history)",
                                     "stack.accept(item)" }));
    EXPECT_EQ(current_route(), "library/history/item");
}

TEST_F(Navigate, InactiveLevelsInsideAnOfferedHeadAreNotHandedTheRest)
{
    auto selector = level("selector", 0, {}, { "library" });
    auto hidden = level("hidden", 1);
    hidden->active = false;
    add(selector);
    add(hidden);
    EXPECT_TRUE(navigate("library/history"));
    EXPECT_EQ(take_log(), (Strings { "selector.open(library)" }));
    // Still pending: the next level to register takes it.
    auto later = level("later", 2);
    add(later);
    EXPECT_EQ(later->pages, (Strings { "history" }));
}

TEST_F(Navigate, PositionAndHeadReachInactiveLevels)
{
    auto gated = level("gated", 0, { "library" }, { "library" });
    gated->active = false;
    auto inner = level("inner", 1, {}, { "x" });
    add(gated);
    add(inner);
    EXPECT_TRUE(navigate("library/x"));
    EXPECT_EQ(inner->pages, (Strings { "x" }));

    auto other = level("other", 0, {}, { "settings" });
    other->active = false;
    add(other);
    take_log();
    EXPECT_TRUE(navigate("settings/y"));
    EXPECT_EQ(other->pages, (Strings { "settings" }));
}

TEST_F(Navigate, RefusedSegmentsStayPendingUntilTheNextNavigation)
{
    auto outer = level("outer", 0, { "top" });
    auto inner = level("inner", 1, {}, { "a" });
    add(outer);
    add(inner);
    EXPECT_TRUE(navigate("top/a/b/c"));
    EXPECT_EQ(inner->pages, (Strings { "a" }));
    take_log();
    // "b" and "c" wait for another level.
    auto late = level("late", 2, {}, { "b" });
    add(late);
    EXPECT_EQ(take_log(), (Strings { "late.open()", "late.accept(b)", "late.accept(c)" }));
    // A following navigation drops what is still pending ("c").
    navigate("top");
    take_log();
    auto last = level("last", 3);
    add(last);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(Navigate, AHeadNobodyTakesFailsLeavingNothingPendingButItsPairs)
{
    add(level("stack", 0, {}, { "known" }));
    EXPECT_FALSE(navigate("unknown/more?q=1"));
    EXPECT_EQ(route_param("q"), "1");
    take_log();
    add(level("late", 1));
    EXPECT_EQ(take_log(), Strings {}); // nothing pending: no reset either
}

TEST_F(Navigate, AFallbackThatTakesTheHeadAloneIsOfferedTheRest)
{
    auto stack = level("stack", 0, {}, { "known" });
    auto fallback = level("fallback", 0, {}, { "elsewhere" });
    auto other = level("other", 0);
    add(stack);
    register_nav_fallback(fallback->controller());
    register_nav_fallback(other->controller());
    EXPECT_TRUE(navigate("elsewhere/elsewhere/x"));
    EXPECT_EQ(take_log(), (Strings { "stack.open(elsewhere)", "fallback.open(elsewhere)",
                                     "fallback.accept(elsewhere)", "fallback.accept(x)" }));
    // "x" was refused and stays pending for the next level.
    auto late = level("late", 1);
    add(late);
    EXPECT_EQ(late->pages, (Strings { "x" }));
}

TEST_F(Navigate, TheObserverHearsOfLaterChangesOnce)
{
    auto stack = level("stack", 0, { "a" });
    add(stack);
    observe();
    EXPECT_TRUE(heard.empty());
    maybe_notify_route_change();
    EXPECT_TRUE(heard.empty()); // nothing changed since it was installed
    navigate("b");
    EXPECT_EQ(heard, (Strings { "b" }));
    maybe_notify_route_change();
    EXPECT_EQ(heard, (Strings { "b" }));
}

TEST_F(Navigate, NoteNavigationSharesTheLastReportedRoute)
{
    auto selector = level("selector", 0, { "library" });
    auto stack = level("stack", 1, { "history" });
    add(selector);
    add(stack);
    observe();
    note_navigation("start", "Start");
    note_navigation("start", "Start");
    EXPECT_EQ(heard, (Strings { "start|Start" }));
    // The pump's next report gives the whole route, which differs from the key.
    maybe_notify_route_change();
    EXPECT_EQ(heard, (Strings { "start|Start", "library/history" }));
}

TEST_F(Navigate, TheObserverSurvivesClearAndMayNavigateAgain)
{
    auto stack = level("stack", 0);
    add(stack);
    int calls = 0;
    set_nav_observer([&](std::string_view route, std::optional<std::string_view>) {
        ++calls;
        if (route == "a")
            navigate("b"); // reported again through the same rules
    });
    navigate("a");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(current_route(), "b");
    clear_controllers();
    add(stack);
    navigate("c");
    EXPECT_EQ(calls, 3);
}

TEST_F(Navigate, NavBackReportsAChangedRoute)
{
    auto stack = level("stack", 0, { "a", "b" });
    add(stack);
    observe();
    EXPECT_TRUE(nav_back());
    EXPECT_EQ(heard, (Strings { "a" }));
}

} // namespace
