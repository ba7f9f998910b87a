#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/shield/shield.hpp>
#include <zub_core/status/status.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>

#include "menu_services_support.hpp"

namespace {

using namespace menu_services_support;
namespace status = zub_core::status;
namespace shield = zub_core::shield;
using status::KeepRunning;
using zub_spec::MenuItem;
using zub_spec::StatusItemSpec;

StatusItemSpec item(std::string id, std::vector<std::uint64_t> actions)
{
    StatusItemSpec spec;
    spec.id = std::move(id);
    for (std::uint64_t a : actions)
        spec.menu.push_back(MenuItem::item("entry", a));
    return spec;
}

class Status : public ServicesFixture {
protected:
    std::vector<std::string> keep_calls()
    {
        std::vector<std::string> out;
        for (const auto& call : kit->calls_named("set_keep_running"))
            out.push_back(call.detail);
        return out;
    }
};

TEST_F(Status, KeepRunningFollowsTheItemsAndIsToldOnlyOnChange)
{
    std::uint64_t a = zub_core::menu::register_menu_action([] {});
    std::uint64_t b = zub_core::menu::register_menu_action([] {});
    status::set_status_item(item("one", { a, b }));
    EXPECT_EQ(keep_calls(), (std::vector<std::string> { "true" }));
    status::set_status_item(item("two", {}));
    // Same position, only the dropped id released.
    status::set_status_item(item("one", { a }));
    EXPECT_EQ(kit->status_items().front().id, "one");
    EXPECT_TRUE(zub_core::menu::has_action(a));
    EXPECT_FALSE(zub_core::menu::has_action(b));
    EXPECT_EQ(kit->count("set_status_items"), 3u);
    status::remove_status_item("one");
    status::remove_status_item("two");
    EXPECT_FALSE(zub_core::menu::has_action(a));
    EXPECT_EQ(keep_calls(), (std::vector<std::string> { "true", "false" }));

    status::set_keep_running(KeepRunning::Always);
    EXPECT_TRUE(status::keeps_running());
    status::set_keep_running(KeepRunning::Always);
    status::set_status_item(item("three", {}));
    status::set_keep_running(KeepRunning::Never);
    EXPECT_FALSE(status::keeps_running());
    EXPECT_EQ(keep_calls(), (std::vector<std::string> { "true", "false", "true", "false" }));

    status::reset_status();
    EXPECT_EQ(status::keep_running_policy(), KeepRunning::FollowStatusItems);
    EXPECT_TRUE(status::status_items().empty());
    kit->clear_calls();
    status::boot_sync();
    EXPECT_TRUE(keep_calls().empty());
    status::set_keep_running(KeepRunning::Always);
    kit->clear_calls();
    status::boot_sync();
    EXPECT_EQ(keep_calls(), (std::vector<std::string> { "true" }));
}

TEST_F(Status, ADescriptionWaitsWhileTheMenuIsOpen)
{
    std::uint64_t shown = zub_core::menu::register_menu_action([] {});
    std::uint64_t first = zub_core::menu::register_menu_action([] {});
    std::uint64_t second = zub_core::menu::register_menu_action([] {});
    status::set_status_item(item("s", { shown }));
    kit->clear_calls();
    std::uint64_t t1 = status::begin_menu_tracking("s");
    std::uint64_t t2 = status::begin_menu_tracking("s");
    EXPECT_EQ(t2, t1 + 1);
    status::set_status_item(item("s", { shown, first }));
    status::set_status_item(item("s", { second }));
    EXPECT_EQ(kit->count("set_status_items"), 0u);
    EXPECT_TRUE(zub_core::menu::has_action(shown));
    EXPECT_FALSE(zub_core::menu::has_action(first));
    status::end_menu_tracking("s", 0);
    status::end_menu_tracking("s", t1);
    status::end_menu_tracking("other", t2);
    EXPECT_EQ(kit->count("set_status_items"), 0u);
    status::end_menu_tracking("s", t2);
    EXPECT_EQ(kit->count("set_status_items"), 1u);
    EXPECT_EQ(status::action_ids(status::status_items().at(0)), (std::vector<std::uint64_t> { second }));
    EXPECT_FALSE(zub_core::menu::has_action(shown));

    // A tracked item that is not shown: removing releases the pending ids only.
    std::uint64_t pending = zub_core::menu::register_menu_action([] {});
    std::uint64_t t3 = status::begin_menu_tracking("hidden");
    status::set_status_item(item("hidden", { pending }));
    kit->clear_calls();
    status::remove_status_item("hidden");
    EXPECT_FALSE(zub_core::menu::has_action(pending));
    EXPECT_EQ(kit->count("set_status_items"), 0u);
    status::end_menu_tracking("hidden", t3);
    EXPECT_EQ(kit->count("set_status_items"), 0u);
}

TEST(StatusNoTree, KeepRunningBeforeATreeIsOnlyRecorded)
{
    zub_base::testing::on_fresh_thread([] {
        status::set_keep_running(KeepRunning::Always);
        EXPECT_TRUE(status::keeps_running());
        EXPECT_EQ(status::begin_menu_tracking("x"), 1u);
    });
}

TEST(Shield, OneCounterServesEveryKindAndPopsGoInAnyOrder)
{
    zub_base::testing::on_fresh_thread([] {
        EXPECT_FALSE(shield::dismiss_disabled());
        EXPECT_FALSE(shield::status_bar_hidden());
        EXPECT_EQ(shield::deferred_edges(), 0);
        EXPECT_EQ(shield::push_gesture_deferral(1), 1u);
        EXPECT_EQ(shield::push_dismiss_disabled(), 2u);
        std::uint64_t b = shield::push_gesture_deferral(4);
        EXPECT_EQ(shield::deferred_edges(), 5);
        shield::pop_gesture_deferral(1);
        EXPECT_EQ(shield::deferred_edges(), 4);
        shield::pop_gesture_deferral(b);
        EXPECT_EQ(shield::deferred_edges(), 0);

        std::uint64_t second = shield::push_dismiss_disabled();
        shield::pop_dismiss_disabled(second);
        EXPECT_TRUE(shield::dismiss_disabled());
        shield::pop_dismiss_disabled(2);
        EXPECT_FALSE(shield::dismiss_disabled());

        std::uint64_t bar = shield::push_status_bar_request(false);
        EXPECT_FALSE(shield::status_bar_hidden());
        shield::set_status_bar_request(bar, true);
        EXPECT_TRUE(shield::status_bar_hidden());
        shield::pop_status_bar_request(bar);
        EXPECT_FALSE(shield::status_bar_hidden());
    });
}

TEST(Shield, ReadersOfDismissDisabledReRunOnDismissAndGestureChanges)
{
    zub_base::testing::on_fresh_thread([] {
        int runs = 0;
        zub_reactive::Effect::create([&] {
            shield::dismiss_disabled();
            ++runs;
        });
        std::uint64_t t = shield::push_dismiss_disabled();
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 2);
        shield::pop_dismiss_disabled(999);
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 3);
        shield::pop_dismiss_disabled(t);
        shield::push_gesture_deferral(2);
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 4);
        shield::push_status_bar_request(true);
        zub_reactive::flush_sync();
        EXPECT_EQ(runs, 4);
    });
}

TEST_F(Status, ShieldRequestsReachTheTree)
{
    std::uint64_t bar = shield::push_status_bar_request(false);
    shield::set_status_bar_request(bar, true);
    shield::set_status_bar_request(bar, true);
    shield::pop_status_bar_request(bar);
    std::uint64_t edges = shield::push_gesture_deferral(3);
    shield::pop_gesture_deferral(edges);
    EXPECT_EQ(kit->count("defer_system_gestures"), 2u);
}

} // namespace
