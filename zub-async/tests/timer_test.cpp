#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_async/timer.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>

#include "support.hpp"
#include "timer_thread.hpp"

using namespace zub_async;
using namespace std::chrono_literals;

namespace {

using test_support::eventually;

// Fired callbacks in order; shared with the timer thread.
struct Fired {
    std::mutex mutex;
    std::vector<int> order;
    void add(int i)
    {
        std::lock_guard lock(mutex);
        order.push_back(i);
    }
    std::vector<int> get()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

// Tables live to the end of the process, like their threads; the list keeps them reachable.
timer_thread::Timers& keep(timer_thread::Timers* timers)
{
    static auto* all = new std::vector<std::unique_ptr<timer_thread::Timers>>;
    return *all->emplace_back(timers);
}

timer_thread::Timers& fresh_timers() { return keep(new timer_thread::Timers); }

} // namespace

TEST(Timers, IdsCountFromOneAndTheFirstScheduleStartsTheThread)
{
    auto& timers = fresh_timers();
    EXPECT_FALSE(timers.started());
    auto fired = std::make_shared<Fired>();
    EXPECT_EQ(timers.schedule(0ns, [fired] { fired->add(0); }), 1u);
    EXPECT_TRUE(timers.started());
    EXPECT_EQ(timers.schedule(0ns, [fired] { fired->add(1); }), 2u);
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 2; }));
    EXPECT_EQ(fired->get(), (std::vector<int> { 0, 1 }));
}

TEST(Timers, DeadlineOrderThenSchedulingOrder)
{
    auto& timers = fresh_timers();
    auto fired = std::make_shared<Fired>();
    timers.schedule(600ms, [fired] { fired->add(3); });
    auto same = 400ms;
    timers.schedule(same, [fired] { fired->add(1); });
    timers.schedule(same, [fired] { fired->add(2); });
    timers.schedule(10ms, [fired] { fired->add(0); });
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 4; }));
    EXPECT_EQ(fired->get(), (std::vector<int> { 0, 1, 2, 3 }))
        << "an earlier timer scheduled later shortens the wait";
}

TEST(Timers, CancelledCallbacksAreDestroyedAtOnceAndNeverCalled)
{
    auto& timers = fresh_timers();
    auto fired = std::make_shared<Fired>();
    auto token = std::make_shared<int>(0);
    auto a = timers.schedule(200ms, [fired, token] { fired->add(1); });
    timers.schedule(200ms, [fired] { fired->add(2); });
    EXPECT_EQ(token.use_count(), 2);
    timers.unschedule(a);
    EXPECT_EQ(token.use_count(), 1) << "destroyed by unschedule";
    timers.unschedule(a);
    timers.unschedule(999);
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fired->get(), (std::vector<int> { 2 }));
}

TEST(Timers, ACallbackMayCancelOrScheduleAndItsDestructorMayToo)
{
    auto& timers = fresh_timers();
    auto fired = std::make_shared<Fired>();
    // A callback whose destructor cancels another timer: destroying it under
    // the table's lock would deadlock.
    struct CancelOnDestroy {
        timer_thread::Timers* timers;
        TimerId victim;
        CancelOnDestroy(timer_thread::Timers* t, TimerId v) : timers(t), victim(v) {}
        CancelOnDestroy(CancelOnDestroy&& o) noexcept : timers(std::exchange(o.timers, nullptr)), victim(o.victim) {}
        ~CancelOnDestroy()
        {
            if (timers)
                timers->unschedule(victim);
        }
        void operator()() {}
    };
    auto victim = timers.schedule(10s, [fired] { fired->add(99); });
    auto holder = timers.schedule(10s, CancelOnDestroy(&timers, victim));
    timers.unschedule(holder);
    EXPECT_EQ(timers.pending(), 0u) << "the destructor's own cancel went through";

    TimerId self = 0;
    std::mutex m;
    self = timers.schedule(5ms, [&timers, fired, &self, &m] {
        std::lock_guard lock(m);
        timers.unschedule(self); // its own id: already taken, does nothing
        timers.schedule(0ns, [fired] { fired->add(2); });
        fired->add(1);
    });
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 2; }));
    EXPECT_EQ(fired->get(), (std::vector<int> { 1, 2 }));
}

TEST(Timers, APanickingCallbackIsLoggedAndTheThreadGoesOn)
{
    std::mutex m;
    std::vector<std::string> errors;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        if (r.level == zub_base::log::Level::Error) {
            std::lock_guard lock(m);
            errors.emplace_back(r.message);
        }
    });
    auto& timers = fresh_timers();
    auto fired = std::make_shared<Fired>();
    timers.schedule(0ns, [] { zub_base::panic("timer boom"); });
    timers.schedule(5ms, [fired] { fired->add(1); });
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 1; }));
    std::lock_guard lock(m);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("timer boom"), std::string::npos) << errors[0];
}

TEST(Timers, AFailedThreadStartKeepsTheTimerPendingUntilALaterStart)
{
    static std::atomic<int> attempts { 0 };
    auto& timers = keep(new timer_thread::Timers([](timer_thread::Timers& t) {
        if (attempts++ == 0)
            return false;
        return timer_thread::start_named_thread(t);
    }));
    auto fired = std::make_shared<Fired>();
    EXPECT_EQ(timers.schedule(0ns, [fired] { fired->add(1); }), 1u);
    EXPECT_FALSE(timers.started());
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fired->get().empty());
    timers.schedule(0ns, [fired] { fired->add(2); });
    EXPECT_TRUE(timers.started());
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 2; }));
}

TEST(Timers, TheProcessTimerThreadRunsScheduledCallbacks)
{
    auto fired = std::make_shared<Fired>();
    auto id = schedule(1ms, [fired] { fired->add(1); });
    EXPECT_GE(id, 1u);
    auto cancelled = schedule(1h, [fired] { fired->add(2); });
    unschedule(cancelled);
    EXPECT_TRUE(eventually([&] { return fired->get().size() == 1; }));
}
