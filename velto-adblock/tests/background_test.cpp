#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <zub_async/task.hpp>

#include "lib/inner.hpp"

namespace velto_adblock {
namespace {

// A detached task that waits once: its first poll hands its waker to another thread.
struct Round {
    enum class When { DuringThePoll, TwiceDuringThePoll, AfterThePoll } when = When::DuringThePoll;
    std::optional<zub_async::Waker> waker;
    std::atomic<bool> handed { false };
    std::atomic<bool> spawned { false };
    std::atomic<bool> woken { false };
    std::atomic<int> polls { 0 };
    std::atomic<bool> finished { false };
};

struct HandOnce {
    Round* round;

    zub_async::Poll<void> poll(zub_async::Context& cx)
    {
        if (round->polls.fetch_add(1) > 0)
            return zub_async::Poll<void>::ready();
        round->waker.emplace(cx.waker());
        round->handed.store(true);
        round->handed.notify_one();
        // The other thread's wake returns before this poll does.
        if (round->when != Round::When::AfterThePoll)
            round->woken.wait(false);
        return zub_async::pending;
    }
};

zub_async::Task<void> wait_once(Round* round)
{
    co_await HandOnce { round };
    round->finished.store(true);
}

// A wake from another thread gets the task polled once more, whether it comes while the task is being
// polled (the polling thread polls again, however many wakes came) or once it is idle (the waking
// thread polls): a task left unpolled after its wake never finishes, and a start's blocking waits on one.
TEST(BackgroundTasks, AWakeFromAnotherThreadIsFollowedByOnePoll)
{
    for (Round::When when :
         { Round::When::DuringThePoll, Round::When::TwiceDuringThePoll, Round::When::AfterThePoll }) {
        Round round;
        round.when = when;
        std::thread waking([&] {
            round.handed.wait(false);
            zub_async::Waker waker = std::move(*round.waker);
            if (when == Round::When::AfterThePoll)
                round.spawned.wait(false);
            if (when == Round::When::TwiceDuringThePoll)
                waker.wake_by_ref();
            std::move(waker).wake();
            round.woken.store(true);
            round.woken.notify_one();
        });
        spawn_detached(wait_once(&round));
        round.spawned.store(true);
        round.spawned.notify_one();
        waking.join();
        EXPECT_TRUE(round.finished) << static_cast<int>(when);
        EXPECT_EQ(round.polls, 2) << static_cast<int>(when);
    }
}

} // namespace
} // namespace velto_adblock
