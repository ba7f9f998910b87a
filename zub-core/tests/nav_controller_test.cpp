// Navigation controllers: tokens, removal, the dispatch order, fallbacks,
// pending segments handed to levels registered later, and current_route.

#include "nav_support.hpp"

#include <zub_core/nav/back.hpp>
#include <zub_core/nav/navigate.hpp>

using namespace nav_support;
using namespace zub_core::nav;

namespace {

using Strings = std::vector<std::string>;

class Controllers : public NavFixture {};

TEST_F(Controllers, TokensStartAtOneAndRestartAfterClear)
{
    EXPECT_EQ(add(level("a")), 1u);
    EXPECT_EQ(register_nav_fallback(level("f")->controller()), 2u);
    EXPECT_EQ(register_back_handler(BackHandler {}), 3u);
    clear_controllers();
    EXPECT_EQ(current_route(), std::nullopt); // everything dropped
    EXPECT_EQ(add(level("b")), 1u);
}

TEST_F(Controllers, UnregisterRemovesByTokenAndIgnoresUnknownTokens)
{
    auto a = level("a", 0, { "library" });
    auto b = level("b", 1, { "history" });
    NavToken ta = add(a);
    add(b);
    unregister_nav(99);
    EXPECT_EQ(current_route(), "library/history");
    unregister_nav(ta);
    EXPECT_EQ(current_route(), "history");
}

TEST_F(Controllers, CurrentRouteFollowsDepthNotRegistrationOrder)
{
    EXPECT_EQ(current_route(), std::nullopt);
    auto inner = level("inner", 1, { "history" });
    auto outer = level("outer", 0, { "library" });
    add(inner);
    add(outer);
    EXPECT_EQ(current_route(), "library/history");
    inner->active = false;
    EXPECT_EQ(current_route(), "library");
    outer->active = false;
    EXPECT_EQ(current_route(), ""); // registered but none active: empty, not none
    outer->active = true;
    outer->pages = { "a/b" };
    EXPECT_EQ(current_route(), "a%2Fb"); // segments are encoded
}

TEST_F(Controllers, FallbacksNeverContributeToTheRoute)
{
    register_nav_fallback(level("f", 0, { "x" })->controller());
    EXPECT_EQ(current_route(), std::nullopt);
}

TEST_F(Controllers, DispatchOrderIsLayerThenDepthThenNewest)
{
    // Each level declines a back step, so the whole order shows in the log.
    auto shallow_front = level("front", 0);
    shallow_front->layer = 2;
    auto deep_back = level("deep", 5);
    deep_back->layer = 1;
    auto older = level("older", 3);
    older->layer = 1;
    auto newer = level("newer", 3);
    newer->layer = 1;
    auto inactive = level("inactive", 9);
    inactive->layer = 9;
    inactive->active = false;
    add(deep_back);
    add(older);
    add(shallow_front);
    add(newer);
    add(inactive);
    auto fallback = level("fallback");
    auto idle_fallback = level("idle");
    idle_fallback->active = false;
    register_nav_fallback(fallback->controller());
    register_nav_fallback(idle_fallback->controller());

    EXPECT_FALSE(nav_back());
    EXPECT_EQ(take_log(), (Strings { "front.back", "deep.back", "newer.back", "older.back", "fallback.back" }));
}

TEST_F(Controllers, TheFirstLevelThatActsEndsTheDispatch)
{
    auto outer = level("outer", 0, { "a", "b" });
    auto inner = level("inner", 1, { "c" });
    add(outer);
    add(inner);
    EXPECT_TRUE(nav_back());
    EXPECT_EQ(take_log(), (Strings { "inner.back" }));
    EXPECT_EQ(current_route(), "a/b");
}

TEST_F(Controllers, AFallbackIsAskedOnlyAfterEveryLevelDeclined)
{
    auto stack = level("stack", 0, {}, { "known" });
    auto fallback = level("fallback");
    add(stack);
    register_nav_fallback(fallback->controller());
    EXPECT_TRUE(navigate("known"));
    EXPECT_EQ(take_log(), (Strings { "stack.open(known)" }));
    EXPECT_TRUE(navigate("other"));
    EXPECT_EQ(take_log(), (Strings { "stack.open(other)", "fallback.open(other)" }));
}

TEST_F(Controllers, PendingSegmentsReachALevelRegisteredLater)
{
    auto outer = level("outer", 0, {}, { "top" });
    add(outer);
    // Nothing inside takes "a" yet: it and "b" stay pending.
    EXPECT_TRUE(navigate("top/a/b"));
    take_log();

    auto first = level("first", 1, { "old" }, { "a" });
    add(first);
    EXPECT_EQ(take_log(), (Strings { "first.open()", "first.accept(a)", "first.accept(b)" }));
    EXPECT_EQ(first->pages, (Strings { "a" }));

    auto second = level("second", 2);
    add(second);
    EXPECT_EQ(take_log(), (Strings { "second.open()", "second.accept(b)" }));
    EXPECT_EQ(current_route(), "top/a/b");

    // Nothing is pending any more: a later level is not touched.
    auto third = level("third", 3, { "kept" });
    add(third);
    EXPECT_TRUE(take_log().empty());
    EXPECT_EQ(third->pages, (Strings { "kept" }));
}

TEST_F(Controllers, AnInactiveLevelStillTakesPendingSegmentsAtRegistration)
{
    add(level("outer", 0, {}, { "top" }));
    navigate("top/a");
    auto gated = level("gated", 1);
    gated->active = false;
    add(gated);
    EXPECT_EQ(gated->pages, (Strings { "a" }));
}

} // namespace
