#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/logging.hpp>
#include <zub_core/present/present.hpp>
#include <zub_reactive/reaction.hpp>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
namespace lifecycle = zub_core::lifecycle;
using zub_spec::Lifecycle;

// Each case on a thread of its own: handlers are per thread.
void fresh(const std::function<void()>& body) { zub_base::testing::on_fresh_thread(body); }

TEST(Lifecycle, DidExitRunsOnceAndLogsTheExitLineOnce)
{
    fresh([] {
        lifecycle::detail::reset_exited_for_tests();
        zub_core::set_log_level(zub_base::log::LevelFilter::Info);
        LogCapture log;
        int runs = 0;
        lifecycle::on_lifecycle(Lifecycle::DidExit, [&] { ++runs; });
        lifecycle::dispatch_lifecycle(Lifecycle::DidExit); // end of the launch routine
        lifecycle::dispatch_lifecycle(Lifecycle::DidExit); // the at-exit hook
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(log.count_containing("INFO zub_core::lifecycle: Clean exit for "), 1u);
        EXPECT_TRUE(lifecycle::detail::exited());
    });
}

TEST(Lifecycle, BelowInfoDidExitRunsHandlersButLogsNoExitLine)
{
    fresh([] {
        lifecycle::detail::reset_exited_for_tests();
        zub_core::set_log_level(zub_base::log::LevelFilter::Warn);
        LogCapture log;
        int runs = 0;
        lifecycle::on_lifecycle(Lifecycle::DidExit, [&] { ++runs; });
        lifecycle::dispatch_lifecycle(Lifecycle::DidExit);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(log.count_containing("Clean exit for"), 0u);
        zub_core::set_log_level(zub_base::log::LevelFilter::Info);
    });
}

TEST(Lifecycle, APanickingHandlerIsContainedAndTheNextStillRuns)
{
    fresh([] {
        LogCapture log;
        std::vector<int> ran;
        lifecycle::on_lifecycle(Lifecycle::WillResignActive, [] { zub_base::panic("boom"); });
        lifecycle::on_lifecycle(Lifecycle::WillResignActive, [&] { ran.push_back(2); });
        lifecycle::dispatch_lifecycle(Lifecycle::WillResignActive);
        EXPECT_EQ(ran, std::vector<int> { 2 });
        EXPECT_EQ(log.count_containing("WARN zub_core::lifecycle: an on_lifecycle(WillResignActive) handler panicked and "
                                       "was contained — the app continues."),
                  1u);
    });
}

TEST(Lifecycle, HandlersRunInOrderInOneBatchAndASnapshotIsTaken)
{
    fresh([] {
        std::vector<std::string> ran;
        auto flag = zub_reactive::Signal<int>::create(0);
        int effect_runs = 0;
        zub_reactive::Effect::create([&] {
            flag.get();
            ++effect_runs;
        });
        lifecycle::on_lifecycle(Lifecycle::DidBecomeActive, [&] {
            ran.push_back("first");
            flag.set(1);
            lifecycle::on_lifecycle(Lifecycle::DidBecomeActive, [&] { ran.push_back("late"); });
        });
        lifecycle::on_lifecycle(Lifecycle::DidBecomeActive, [&] {
            ran.push_back("second");
            flag.set(2);
        });
        lifecycle::dispatch_lifecycle(Lifecycle::DidBecomeActive);
        EXPECT_EQ(ran, (std::vector<std::string> { "first", "second" })) << "a handler added meanwhile waits";
        EXPECT_EQ(effect_runs, 2) << "one flush after both handlers";
    });
}

TEST(Lifecycle, SupportWithoutATree)
{
    fresh([] {
        struct Case {
            Lifecycle phase;
            bool supported;
        };
        for (Case c : { Case { Lifecycle::WillLaunch, true }, Case { Lifecycle::WillTerminate, true },
                        Case { Lifecycle::WillEnterForeground, false }, Case { Lifecycle::DidEnterBackground, false },
                        Case { Lifecycle::DidReceiveMemoryWarning, false } })
            EXPECT_EQ(lifecycle::lifecycle_supported(c.phase), c.supported) << zub_spec::debug_text(c.phase);
    });
}

TEST(Lifecycle, UnsupportedPhasesAreWarnedAboutOncePerPhase)
{
    fresh([] {
        LogCapture log;
        lifecycle::on_lifecycle(Lifecycle::DidReceiveMemoryWarning, [] {}); // before any tree: no warning yet
        EXPECT_EQ(log.count_containing("never delivers that phase"), 0u);

        auto toolkit = std::make_unique<MockToolkit>();
        toolkit->set_unsupported_lifecycle(
            { Lifecycle::WillEnterForeground, Lifecycle::DidEnterBackground, Lifecycle::DidReceiveMemoryWarning });
        zub_spec::Handle view = toolkit->open_window(zub_spec::NodeId::none(), {}, false);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), view, 100, 100));
        lifecycle::warn_unsupported_registrations();
        EXPECT_EQ(log.count_containing("an `on_lifecycle(DidReceiveMemoryWarning)` handler was registered, but this "
                                       "backend never delivers that phase"),
                  1u);
        // The warning points at the guard's own header (this test includes it), not at a document.
        EXPECT_EQ(log.count_containing("Guard it with `zub_core::lifecycle::lifecycle_supported(..)` (zub_core/lifecycle/lifecycle.hpp)."), 1u);
        EXPECT_EQ(log.count_containing("docs/"), 0u);
        lifecycle::on_lifecycle(Lifecycle::DidEnterBackground, [] {});
        lifecycle::on_lifecycle(Lifecycle::DidEnterBackground, [] {});
        lifecycle::on_lifecycle(Lifecycle::WillTerminate, [] {});
        EXPECT_EQ(log.count_containing("on_lifecycle(DidEnterBackground)"), 1u) << "once per phase";
        EXPECT_EQ(log.count_containing("never delivers"), 2u);
        EXPECT_FALSE(lifecycle::lifecycle_supported(Lifecycle::DidReceiveMemoryWarning));
        zub_core::tree::uninstall_tree();
    });
}

TEST(Lifecycle, WillTerminateDropsTheTasksEachTime)
{
    fresh([] {
        int terminations = 0;
        lifecycle::on_lifecycle(Lifecycle::WillTerminate, [&] { ++terminations; });
        lifecycle::dispatch_lifecycle(Lifecycle::WillTerminate);
        lifecycle::dispatch_lifecycle(Lifecycle::WillTerminate);
        EXPECT_EQ(terminations, 2) << "no once-guard";
        EXPECT_EQ(zub_core::present::task(zub_async::LocalFuture {}).id, 0u) << "the executor refuses new tasks";
    });
}

} // namespace
