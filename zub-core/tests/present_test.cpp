#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_core/present/present.hpp>

#include "services_support.hpp"

namespace present = zub_core::present;
using namespace services_support;
using present::PresentationMode;
using present::TaskHandle;
using zub_spec::PresentResult;
using zub_spec::PresentSpec;

namespace {

PresentSpec alert(std::string title)
{
    return { zub_spec::present::Alert { std::move(title), { { "OK", zub_spec::present::ButtonRole::Normal } },
                                        std::nullopt, 0 } };
}

// Runs `body` on a thread of its own with ZUB_TEST_DIALOGS as given.
void with_dialog_env(const char* value, const std::function<void()>& body)
{
    if (value)
        setenv("ZUB_TEST_DIALOGS", value, 1);
    else
        unsetenv("ZUB_TEST_DIALOGS");
    on_fresh_thread(body);
    unsetenv("ZUB_TEST_DIALOGS");
}

// What a future sees of its own task: set after `task` answered.
struct SelfAware {
    std::shared_ptr<std::uint64_t> id = std::make_shared<std::uint64_t>(0);
    std::shared_ptr<int> polls = std::make_shared<int>(0);
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
    std::function<void(int poll)> on_poll;

    SelfAware() = default;
    SelfAware(SelfAware&&) noexcept = default;
    ~SelfAware()
    {
        if (destroyed)
            *destroyed = true;
    }
    zub_async::Poll<void> poll(zub_async::Context&)
    {
        int n = ++*polls;
        if (on_poll)
            on_poll(n);
        return zub_async::pending;
    }
};

} // namespace

TEST(Executor, NumbersTasksFromOneAndPollsOnceAtSpawn)
{
    on_fresh_thread([] {
        queues().clear();
        Probe done;
        *done.ready = true;
        TaskHandle first = present::task(ProbeFuture(done));
        EXPECT_EQ(first.id, 1u);
        EXPECT_EQ(*done.polls, 1);
        EXPECT_TRUE(first.is_finished()) << "completed in its first poll";
        EXPECT_TRUE(*done.destroyed);

        Probe waiting;
        TaskHandle second = present::task(ProbeFuture(waiting));
        EXPECT_EQ(second.id, 2u);
        EXPECT_FALSE(second.is_finished());
        EXPECT_EQ(present::present(alert("a")).id(), 1u) << "dialogs count on their own";
        EXPECT_EQ(present::present(alert("b")).id(), 2u);

        { [[maybe_unused]] TaskHandle dropped = second; }
        EXPECT_FALSE(second.is_finished()) << "dropping a handle leaves the task running";
        second.abort();
        EXPECT_TRUE(*waiting.destroyed);
        EXPECT_TRUE(second.is_finished());
        EXPECT_EQ(present::task(ProbeFuture(Probe {})).id, 3u) << "numbers are never reused";
    });
}

TEST(Executor, WakesPostOnePollEachFromAnyThread)
{
    on_fresh_thread([] {
        queues().clear();
        Probe probe;
        TaskHandle handle = present::task(ProbeFuture(probe));
        zub_async::Waker waker = present::raw_waker(handle.id);
        std::thread other([copy = zub_async::Waker(waker)]() mutable {
            copy.wake_by_ref();
            std::move(copy).wake();
        });
        other.join();
        EXPECT_EQ(queues().size(), 2u);
        EXPECT_EQ(queues().run_all(), 2u);
        EXPECT_EQ(*probe.polls, 3);
        *probe.ready = true;
        waker.wake_by_ref();
        queues().run_all();
        EXPECT_TRUE(handle.is_finished());
        waker.wake_by_ref();
        EXPECT_EQ(queues().run_all(), 1u);
        EXPECT_EQ(*probe.polls, 4) << "a wake of a finished task polls nothing";
    });
}

TEST(Executor, TaskWokenDuringItsOwnPollIsPolledAgainOnce)
{
    on_fresh_thread([] {
        queues().clear();
        SelfAware future;
        auto id = future.id;
        auto polls = future.polls;
        future.on_poll = [id](int n) {
            if (n == 1) {
                // A nested run loop polls the task while its poll is running, twice.
                present::poll_task(*id);
                present::poll_task(*id);
            }
        };
        // The task's number is known before it is spawned: the next one on this fresh thread.
        *id = 1;
        TaskHandle handle = present::task(std::move(future));
        EXPECT_EQ(handle.id, 1u);
        EXPECT_EQ(*polls, 2) << "polled again at once, however often it was woken meanwhile";
        EXPECT_FALSE(handle.is_finished());
    });
}

TEST(Executor, AbortDuringOwnPollDropsTheFrameWhenThePollReturns)
{
    on_fresh_thread([] {
        queues().clear();
        SelfAware future;
        auto destroyed = future.destroyed;
        auto seen_alive = std::make_shared<bool>(false);
        future.on_poll = [destroyed, seen_alive](int) {
            TaskHandle { 1 }.abort();
            *seen_alive = !*destroyed;
        };
        TaskHandle handle = present::task(std::move(future));
        EXPECT_TRUE(*seen_alive) << "the frame is not destroyed under its own poll";
        EXPECT_TRUE(*destroyed);
        EXPECT_TRUE(handle.is_finished());
    });
}

TEST(Executor, PanicInAPollReachesTheCallerAndLeavesTheTaskUnfinished)
{
    on_fresh_thread([] {
        queues().clear();
        SelfAware future;
        auto destroyed = future.destroyed;
        future.on_poll = [](int) { zub_base::panic("boom"); };
        EXPECT_THROW(present::task(std::move(future)), zub_base::Panic);
        EXPECT_TRUE(*destroyed);
        TaskHandle handle { 1 };
        EXPECT_FALSE(handle.is_finished());
        handle.abort();
        EXPECT_TRUE(handle.is_finished());
    });
}

TEST(Executor, ShutdownDropsEveryTaskAndRefusesNewOnes)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.open_key_window();
        Probe running;
        TaskHandle handle = present::task(ProbeFuture(running));
        auto [dialog, answer] = capture(present::present(alert("stays")));
        present::task(std::move(dialog));

        present::shutdown_tasks();
        EXPECT_TRUE(*running.destroyed);
        EXPECT_TRUE(handle.is_finished());
        ASSERT_TRUE(present::pending_presentation()) << "dialogs stay pending";

        Probe refused;
        TaskHandle none = present::task(ProbeFuture(refused));
        EXPECT_EQ(none.id, 0u);
        EXPECT_EQ(*refused.polls, 0);
        EXPECT_TRUE(*refused.destroyed);
        EXPECT_TRUE(none.is_finished());
        none.abort();
        present::shutdown_tasks();

        present::poll_task(handle.id);
        EXPECT_EQ(*running.polls, 1) << "nothing is polled after shutdown";
    });
}

TEST(Executor, SleepCompletesOnALaterTurnAfterItsDelay)
{
    on_fresh_thread([] {
        queues().clear();
        struct Case {
            std::uint32_t ms;
        };
        for (Case c : { Case { 0 }, Case { 250 } }) {
            SCOPED_TRACE(c.ms);
            auto [sleeper, done] = capture(present::sleep(c.ms));
            TaskHandle handle = present::task(std::move(sleeper));
            EXPECT_FALSE(handle.is_finished()) << "never complete within its first poll";
            EXPECT_EQ(queues().delays(), std::vector<std::uint32_t> { c.ms });
            EXPECT_EQ(queues().size(), 0u);
            queues().run_delayed();
            EXPECT_EQ(queues().size(), 1u) << "the timer wakes the task";
            queues().run_all();
            EXPECT_TRUE(handle.is_finished());
            EXPECT_TRUE(done->has_value());
        }
    });
}

TEST(ExecutorDeathTest, WakingBeforeTheBackendStartedStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(present::raw_waker(1).wake_by_ref(), "no main poster installed \\(backend not started\\)");
}

// ---- Dialogs

TEST(Presentations, WithNoWindowTheDialogAnswersCancelled)
{
    struct Case {
        const char* why;
        bool answer_at_once;
    };
    for (Case c : { Case { "a toolkit that answers inside present", true },
                    Case { "a toolkit that answers on a later turn", false } }) {
        SCOPED_TRACE(c.why);
        on_fresh_thread([&] {
            queues().clear();
            MockTree tree;
            tree.kit->set_answer_at_once(c.answer_at_once);
            auto [dialog, answer] = capture(present::present(alert("no window")));
            TaskHandle handle = present::task(std::move(dialog));
            ASSERT_EQ(tree.kit->calls_named("present").size(), 1u);
            EXPECT_EQ(tree.kit->calls_named("present")[0].detail, "1");
            if (c.answer_at_once) {
                EXPECT_TRUE(handle.is_finished()) << "ready in its first poll";
            } else {
                EXPECT_FALSE(handle.is_finished());
                tree.kit->deliver_pending();
                queues().run_all();
                EXPECT_TRUE(handle.is_finished());
            }
            ASSERT_TRUE(answer->has_value());
            EXPECT_EQ(**answer, PresentResult::cancelled());
            EXPECT_FALSE(present::pending_presentation());
        });
    }
}

TEST(Presentations, TheToolkitsAnswerCompletesTheAwaitingTask)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.open_key_window();
        auto [dialog, answer] = capture(present::present(alert("Quit?")));
        EXPECT_EQ(tree.kit->count("present"), 0u) << "nothing is shown before the first poll";
        TaskHandle handle = present::task(std::move(dialog));
        ASSERT_NE(tree.kit->showing(1), nullptr);
        EXPECT_EQ(present::presentation_mode(), PresentationMode::Native);
        EXPECT_TRUE(tree.kit->answer(1, { PresentResult::Button { 0 } }));
        tree.kit->deliver_pending();
        EXPECT_EQ(queues().run_all(), 1u);
        EXPECT_TRUE(handle.is_finished());
        EXPECT_EQ(**answer, (PresentResult { PresentResult::Button { 0 } }));

        // An answer for a dialog that is not pending changes nothing.
        present::resolve_presentation(1, PresentResult::cancelled());
        present::resolve_presentation(99, PresentResult::cancelled());
        EXPECT_EQ(queues().size(), 0u);
    });
}

TEST(Presentations, AbandonedDialogStaysShownAndItsAnswerIsDiscarded)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.open_key_window();
        auto [dialog, answer] = capture(present::present(alert("left")));
        TaskHandle handle = present::task(std::move(dialog));
        handle.abort();
        ASSERT_TRUE(present::pending_presentation());
        EXPECT_NE(tree.kit->showing(1), nullptr);
        tree.kit->answer(1, PresentResult::cancelled());
        tree.kit->deliver_pending();
        EXPECT_FALSE(present::pending_presentation());
        EXPECT_EQ(queues().run_all(), 1u) << "the stored waker names a task that is gone";
        EXPECT_FALSE(answer->has_value());
    });
}

TEST(Presentations, DialogModeFromTheEnvironmentIsExactlyScripted)
{
    struct Case {
        const char* value;
        PresentationMode mode;
    };
    const Case cases[] = {
        { "scripted", PresentationMode::Scripted }, { "Scripted", PresentationMode::Native },
        { " scripted", PresentationMode::Native },  { "scripted\n", PresentationMode::Native },
        { "", PresentationMode::Native },           { "\xFF", PresentationMode::Native },
        { nullptr, PresentationMode::Native },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        with_dialog_env(c.value, [&] { EXPECT_EQ(present::presentation_mode(), c.mode); });
    }
    with_dialog_env("scripted", [] {
        present::init_presentation_mode(PresentationMode::Native);
        EXPECT_EQ(present::presentation_mode(), PresentationMode::Native) << "the environment is then never read";
        present::init_presentation_mode(PresentationMode::Scripted);
        EXPECT_EQ(present::presentation_mode(), PresentationMode::Native) << "only an undecided mode is set";
    });
}

TEST(Presentations, ScriptedDialogsAreAnsweredByTheAutomationClient)
{
    with_dialog_env("scripted", [] {
        queues().clear();
        MockTree tree;
        tree.open_key_window();
        auto [first, first_answer] = capture(present::present(alert("first")));
        auto [second, second_answer] = capture(present::present(alert("second")));
        TaskHandle a = present::task(std::move(first));
        TaskHandle b = present::task(std::move(second));
        EXPECT_EQ(tree.kit->count("present"), 0u) << "nothing is shown";

        auto newest = present::pending_presentation();
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->first, 2u);
        EXPECT_EQ(newest->second, alert("second"));

        EXPECT_TRUE(present::respond_presentation(2, PresentResult { PresentResult::Text { "typed" } }));
        EXPECT_FALSE(present::respond_presentation(2, PresentResult::cancelled())) << "already answered";
        EXPECT_EQ(tree.kit->count("dismiss"), 0u) << "nothing native to close";
        queues().run_all();
        EXPECT_TRUE(b.is_finished());
        EXPECT_FALSE(a.is_finished());
        EXPECT_EQ(**second_answer, (PresentResult { PresentResult::Text { "typed" } }));
        EXPECT_EQ(present::pending_presentation()->first, 1u);
    });
}

TEST(Presentations, RespondingToANativeDialogClosesIt)
{
    on_fresh_thread([] {
        queues().clear();
        MockTree tree;
        tree.open_key_window();
        auto [dialog, answer] = capture(present::present(alert("native")));
        TaskHandle handle = present::task(std::move(dialog));
        EXPECT_TRUE(present::respond_presentation(1, PresentResult { PresentResult::Button { 0 } }));
        ASSERT_EQ(tree.kit->calls_named("dismiss").size(), 1u);
        EXPECT_EQ(tree.kit->calls_named("dismiss")[0].detail, "1");
        EXPECT_EQ(tree.kit->showing(1), nullptr);
        queues().run_all();
        EXPECT_TRUE(handle.is_finished());
    });
}

TEST(Presentations, ChangingTheModeWaitsForPendingDialogs)
{
    with_dialog_env("scripted", [] {
        queues().clear();
        MockTree tree;
        auto [dialog, answer] = capture(present::present(alert("pending")));
        present::task(std::move(dialog));
        EXPECT_TRUE(present::set_presentation_mode(PresentationMode::Scripted)) << "the current mode always";
        auto refused = present::set_presentation_mode(PresentationMode::Native);
        ASSERT_TRUE(refused.is_error());
        EXPECT_EQ(refused.error(), "answer pending dialogs with respond before changing dialog_mode");
        EXPECT_EQ(present::presentation_mode(), PresentationMode::Scripted);
        present::respond_presentation(1, PresentResult::cancelled());
        EXPECT_TRUE(present::set_presentation_mode(PresentationMode::Native));
        EXPECT_EQ(present::presentation_mode(), PresentationMode::Native);
    });
}
