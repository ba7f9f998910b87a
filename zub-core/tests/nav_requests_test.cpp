// Route requests through the process-wide slot, the launch deep link and its
// precedence, and the navigation store.

#include "nav_support.hpp"

#include <cstdlib>
#include <map>
#include <thread>

#include <zub_base/log.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/testing/main_queue.hpp>
#include <zub_process/routes.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>
#include <zub_spec/locale_hints.hpp>

using namespace nav_support;
using namespace zub_core::nav;

namespace {

using Strings = std::vector<std::string>;

// Jobs posted to the main thread wait here until the test runs them.
std::size_t run_posted() { return zub_core::testing::main_queue().run_all(); }

class Requests : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        zub_process::routes::take();
        unsetenv("ZUB_DEEPLINK");
    }
    void TearDown() override
    {
        zub_process::routes::take();
        unsetenv("ZUB_DEEPLINK");
        set_nav_store(nullptr);
        NavFixture::TearDown();
    }

    Strings warnings()
    {
        return std::exchange(m_warnings, {});
    }

    zub_base::log::Observer m_watch { [this](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Warn)
            m_warnings.push_back(std::string(r.target) + ": " + std::string(r.message));
    } };
    Strings m_warnings;
};

// Runs first in this file: no main poster exists yet, so a request waits in the slot.
TEST_F(Requests, BeforeTheMainPosterARequestOnlyWaits)
{
    if (zub_reactive::has_main_poster())
        GTEST_SKIP() << "a main poster was installed by an earlier test of this process";
    request_route("library");
    EXPECT_EQ(zub_process::routes::requested(), "library");
    EXPECT_EQ(launch_deeplink(), "library");
}

TEST_F(Requests, TheLaunchDeepLinkPrecedence)
{
    struct Case {
        const char* env; // null: unset
        const char* requested;
        const char* own;
        std::optional<std::string> expected;
        const char* why;
    };
    const Case cases[] = {
        { "env", "req", "own", "env", "the environment first" },
        { "", "req", "own", "req", "an empty variable counts as unset" },
        { "\xFF", "req", "own", "req", "a variable that is not valid Unicode is ignored" },
        { nullptr, "req", "own", "req", "a requested route before the application's own" },
        { nullptr, nullptr, "own", "own", "the application's own" },
        { nullptr, nullptr, "", std::nullopt, "an empty own route counts as unset" },
        { nullptr, nullptr, nullptr, std::nullopt, "nothing at all" },
    };
    for (const Case& c : cases) {
        zub_process::routes::take();
        if (c.env)
            setenv("ZUB_DEEPLINK", c.env, 1);
        else
            unsetenv("ZUB_DEEPLINK");
        if (c.requested)
            zub_process::routes::request(c.requested);
        set_launch_deeplink(c.own ? c.own : "");
        EXPECT_EQ(launch_deeplink(), c.expected) << c.why;
        EXPECT_EQ(has_launch_deeplink(), c.expected.has_value()) << c.why;
    }
    // The deep link reads the requested route without taking it.
    EXPECT_EQ(take_requested_route(), std::nullopt);
    zub_process::routes::request("kept");
    launch_deeplink();
    EXPECT_EQ(take_requested_route(), "kept");
    EXPECT_EQ(take_requested_route(), std::nullopt);
}

TEST_F(Requests, TheLaunchDeepLinkOutlivesClear)
{
    set_launch_deeplink("own");
    clear_controllers();
    EXPECT_EQ(launch_deeplink(), "own");
}

TEST_F(Requests, OnlyTheLaterOfTwoRequestsIsAppliedOnce)
{
    zub_core::testing::main_queue();
    auto stack = level("stack");
    add(stack);
    request_route("first");
    request_route("second");
    request_route(""); // ignored
    EXPECT_EQ(run_posted(), 2u);
    EXPECT_EQ(take_log(), (Strings { "stack.open(second)" }));
    EXPECT_EQ(current_route(), "second");
}

TEST_F(Requests, ARequestFromAnotherThreadReachesTheMainThreadThroughAPostedJob)
{
    zub_core::testing::main_queue();
    auto stack = level("stack");
    add(stack);
    std::thread([] { request_route("from-worker"); }).join();
    EXPECT_TRUE(take_log().empty()); // nothing ran on the worker
    EXPECT_EQ(run_posted(), 1u);
    EXPECT_EQ(current_route(), "from-worker");
}

TEST_F(Requests, AnApplicationLinkWithoutSchemeSeparatorRequestsItsWholeText)
{
    zub_core::testing::main_queue();
    auto outer = level("outer", 0, {}, { "library" });
    auto inner = level("inner", 1);
    add(outer);
    add(inner);
    request_route(zub_spec::route_of_url("library/history"));
    run_posted();
    EXPECT_EQ(current_route(), "library/history");
    request_route(zub_spec::route_of_url("other://library/bookmarks"));
    run_posted();
    EXPECT_EQ(current_route(), "library/bookmarks");
}

TEST_F(Requests, ApplyingTheCurrentRouteDoesNothing)
{
    auto stack = level("stack", 0, { "a" });
    add(stack);
    apply_route_request("a");
    EXPECT_TRUE(take_log().empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(Requests, ARouteThatMatchesNothingIsLogged)
{
    add(level("stack", 0, {}, { "known" }));
    apply_route_request("unknown\"/x");
    EXPECT_EQ(warnings(), (Strings { "zub_core::nav: requested route \"unknown\\\"/x\" did not match" }));
    apply_route_request("known");
    EXPECT_TRUE(warnings().empty());
}

class MemoryStore final : public NavStore {
public:
    std::optional<std::string> load(std::string_view key) override
    {
        auto it = values.find(std::string(key));
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void save(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
    std::map<std::string, std::string> values;
};

TEST_F(Requests, TheNavigationStore)
{
    EXPECT_FALSE(has_nav_store());
    nav_store_save("stack", "a/b"); // dropped
    EXPECT_EQ(nav_store_load("stack"), std::nullopt);

    auto store = std::make_shared<MemoryStore>();
    set_nav_store(store);
    EXPECT_TRUE(has_nav_store());
    nav_store_save("stack", "a/b");
    EXPECT_EQ(store->values["stack"], "a/b");
    EXPECT_EQ(nav_store_load("stack"), "a/b");
    clear_controllers();
    EXPECT_TRUE(has_nav_store()); // outlives the registrations

    auto other = std::make_shared<MemoryStore>();
    set_nav_store(other);
    EXPECT_EQ(nav_store_load("stack"), std::nullopt);
    EXPECT_EQ(store.use_count(), 1); // the previous store was released
}

} // namespace
