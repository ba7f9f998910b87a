#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/frame/frame.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include <zub_base/testing/fresh_thread.hpp>

using namespace zub_core::frame;
using zub_base::testing::on_fresh_thread;

namespace {

constexpr RNode WINDOW { 0, 1 };
constexpr RNode OTHER_WINDOW { 1, 1 };
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Stands in for the toolkit: every request goes through the native callback
// registry, as the display link does, and its cancel closure is counted.
struct FakeDisplay {
    struct Request {
        RNode window;
        std::uint64_t id;
    };
    std::vector<Request> requests;
    int cancels = 0;
    bool answer_cancel = true;

    void install()
    {
        install_frame_requester([this](RNode window, Tick tick) -> std::optional<Cancel> {
            std::uint64_t id = native::register_callback(std::move(tick));
            requests.push_back({ window, id });
            if (!answer_cancel)
                return std::nullopt;
            return Cancel([this, id] {
                ++cancels;
                native::cancel(id);
            });
        });
    }

    // Delivers the newest request of the window.
    void frame(RNode window, double timestamp, std::optional<double> target = std::nullopt)
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->window == window)
                return native::deliver(it->id, { target, timestamp });
        FAIL() << "no request for the window";
    }
    std::size_t requests_of(RNode window) const
    {
        std::size_t n = 0;
        for (const Request& r : requests)
            n += r.window == window;
        return n;
    }
};

// A consumer that records its frames and answers what `flow` says.
struct Recorder {
    std::vector<Frame> frames;
    FrameFlow flow = FrameFlow::Continue;

    FrameCallback callback()
    {
        return [this](const Frame& frame) {
            frames.push_back(frame);
            return flow;
        };
    }
    double last_delta() const { return frames.back().delta.count(); }
};

} // namespace

TEST(FrameClock, FirstDeltaAfterAddingPausingOrSuspendingIsZero)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder rec;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        ASSERT_EQ(display.requests.size(), 1u) << "adding a consumer requests the first frame";

        display.frame(WINDOW, 1.0);
        display.frame(WINDOW, 1.5);
        ASSERT_EQ(rec.frames.size(), 2u);
        EXPECT_EQ(rec.frames[0].delta.count(), 0.0);
        EXPECT_EQ(rec.last_delta(), 0.5);
        EXPECT_EQ(display.requests.size(), 3u) << "each delivered frame requests the next one";

        handle.pause();
        EXPECT_EQ(display.cancels, 1) << "pausing the only consumer cancels the outstanding request";
        EXPECT_FALSE(handle.is_active());
        EXPECT_EQ(frame_consumer_count(), 0u);
        handle.resume();
        EXPECT_EQ(display.requests.size(), 4u);
        display.frame(WINDOW, 3.0);
        EXPECT_EQ(rec.last_delta(), 0.0) << "first frame after resuming";
        display.frame(WINDOW, 3.25);
        EXPECT_EQ(rec.last_delta(), 0.25);

        lifecycle(zub_spec::Lifecycle::DidEnterBackground);
        EXPECT_EQ(display.cancels, 2) << "background stops all requests";
        std::size_t before = display.requests.size();
        lifecycle(zub_spec::Lifecycle::WillResignActive);
        lifecycle(zub_spec::Lifecycle::DidBecomeActive);
        EXPECT_EQ(display.requests.size(), before + 1) << "only becoming active restarted delivery";
        display.frame(WINDOW, 9.0);
        EXPECT_EQ(rec.last_delta(), 0.0) << "first frame after the clock was resumed";

        lifecycle(zub_spec::Lifecycle::DidEnterBackground);
        lifecycle(zub_spec::Lifecycle::WillEnterForeground);
        display.frame(WINDOW, 12.0);
        EXPECT_EQ(rec.last_delta(), 0.0);
        EXPECT_EQ(rec.frames.size(), 6u);
    });
}

TEST(FrameClock, FrameTimesAreMonotonicPerConsumerAndTargetsAreChecked)
{
    struct Case {
        double timestamp;
        std::optional<double> target;
        double want_timestamp;
        double want_delta;
        std::optional<double> want_target;
        const char* why;
    };
    const Case cases[] = {
        { 2.0, 2.016, 2.0, 0.0, 2.016, "first frame: delta 0, target kept" },
        { 2.5, 2.4, 2.5, 0.5, std::nullopt, "a target earlier than the frame is dropped" },
        { 1.0, 3.0, 2.5, 0.0, 3.0, "an earlier stamp repeats the previous time with delta 0" },
        { 3.0, NaN, 3.0, 0.5, std::nullopt, "a NaN target is dropped" },
        { 3.5, INF, 3.5, 0.5, std::nullopt, "an infinite target is dropped" },
        { 4.0, 4.0, 4.0, 0.5, 4.0, "a target equal to the frame time is kept" },
    };
    on_fresh_thread([&] {
        FakeDisplay display;
        display.install();
        Recorder rec;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        for (const Case& c : cases) {
            display.frame(WINDOW, c.timestamp, c.target);
            ASSERT_FALSE(rec.frames.empty()) << c.why;
            const Frame& f = rec.frames.back();
            EXPECT_EQ(f.timestamp.count(), c.want_timestamp) << c.why;
            EXPECT_DOUBLE_EQ(f.delta.count(), c.want_delta) << c.why;
            ASSERT_EQ(f.target.has_value(), c.want_target.has_value()) << c.why;
            if (c.want_target) {
                EXPECT_EQ(f.target->count(), *c.want_target) << c.why;
            }
        }
        EXPECT_EQ(rec.frames.size(), std::size(cases));
    });
}

TEST(FrameClock, UnusableStampsReachNoConsumerButTheWindowIsArmedAgain)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder rec;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        for (double bad : { -0.5, NaN, INF, 1e20 }) {
            std::size_t before = display.requests.size();
            display.frame(WINDOW, bad);
            EXPECT_TRUE(rec.frames.empty()) << bad;
            EXPECT_EQ(display.requests.size(), before + 1) << bad;
        }
        display.frame(WINDOW, 5.0);
        ASSERT_EQ(rec.frames.size(), 1u);
        EXPECT_EQ(rec.frames[0].delta.count(), 0.0);
    });
}

TEST(FrameClock, StoppedConsumerStaysRegisteredUntilItsHandleGoes)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder rec;
        rec.flow = FrameFlow::Stop;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        EXPECT_EQ(frame_consumer_count(), 1u);
        display.frame(WINDOW, 1.0);
        EXPECT_EQ(rec.frames.size(), 1u);
        EXPECT_FALSE(handle.is_active());
        EXPECT_EQ(frame_consumer_count(), 0u);
        EXPECT_EQ(display.requests.size(), 1u) << "no further frame is requested for a stopped consumer";

        // Still registered: resuming it brings it back, with a fresh delta.
        rec.flow = FrameFlow::Continue;
        handle.resume();
        EXPECT_TRUE(handle.is_active());
        display.frame(WINDOW, 4.0);
        EXPECT_EQ(rec.frames.size(), 2u);
        EXPECT_EQ(rec.last_delta(), 0.0);

        handle.cancel();
        EXPECT_EQ(frame_consumer_count(), 0u);
        EXPECT_EQ(display.cancels, 1) << "removing the last consumer cancels the request";
        handle.resume();
        EXPECT_FALSE(handle.is_active()) << "a handle whose consumer is gone does nothing";
    });
}

TEST(FrameClock, ConsumersOfOneWindowShareARequestAndRunInOrderInOneBatch)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        auto a = zub_reactive::Signal<int>::create(0);
        auto b = zub_reactive::Signal<int>::create(0);
        std::vector<std::string> seen;
        zub_reactive::Effect::create([&] { seen.push_back("effect " + std::to_string(a.get() + b.get())); });
        FrameHandle first = add_frame_consumer(WINDOW, [&](const Frame&) {
            seen.push_back("first");
            a.set(1);
            return FrameFlow::Continue;
        });
        FrameHandle second = add_frame_consumer(WINDOW, [&](const Frame&) {
            seen.push_back("second");
            b.set(2);
            return FrameFlow::Continue;
        });
        EXPECT_EQ(display.requests.size(), 1u) << "one native request per window";
        seen.clear();
        display.frame(WINDOW, 1.0);
        EXPECT_EQ(seen, (std::vector<std::string> { "first", "second", "effect 3" }))
            << "both writes reach the effect in one run, flushed before the frame returns";
    });
}

TEST(FrameClock, StaleFramesAreIgnored)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.answer_cancel = false; // the old request cannot be cancelled and still arrives
        display.install();
        Recorder rec;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        std::uint64_t old_request = display.requests.back().id;
        handle.pause();
        handle.resume();
        ASSERT_EQ(display.requests.size(), 2u);
        native::deliver(old_request, { std::nullopt, 1.0 });
        EXPECT_TRUE(rec.frames.empty()) << "a frame of a disarmed request";
        EXPECT_EQ(display.requests.size(), 2u) << "the window is still armed with the newer request";
        display.frame(WINDOW, 2.0);
        EXPECT_EQ(rec.frames.size(), 1u);
    });
}

TEST(FrameClock, ForgettingAWindowCancelsItsRequestOnceAndLeavesOthers)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder gone, kept;
        FrameHandle h1 = add_frame_consumer(WINDOW, gone.callback());
        FrameHandle h2 = add_frame_consumer(WINDOW, gone.callback());
        FrameHandle other = add_frame_consumer(OTHER_WINDOW, kept.callback());
        std::uint64_t request = display.requests.front().id;
        forget_window(WINDOW);
        EXPECT_EQ(display.cancels, 1);
        EXPECT_FALSE(h1.is_active());
        EXPECT_EQ(frame_consumer_count(), 1u);
        native::deliver(request, { std::nullopt, 1.0 });
        EXPECT_TRUE(gone.frames.empty());
        h1.pause();
        h1.resume();
        EXPECT_EQ(display.requests_of(WINDOW), 1u) << "handles of forgotten consumers do nothing";
        display.frame(OTHER_WINDOW, 1.0);
        EXPECT_EQ(kept.frames.size(), 1u);
    });
}

TEST(FrameClock, NothingIsRequestedWithoutARequesterOrWhileSuspended)
{
    on_fresh_thread([] {
        Recorder rec;
        FrameHandle early = add_frame_consumer(WINDOW, rec.callback());
        FakeDisplay display;
        display.install();
        EXPECT_TRUE(display.requests.empty()) << "installing the requester arms nothing by itself";
        suspend(true);
        FrameHandle during = add_frame_consumer(WINDOW, rec.callback());
        EXPECT_TRUE(display.requests.empty());
        suspend(false);
        EXPECT_EQ(display.requests.size(), 1u);
        EXPECT_EQ(frame_consumer_count(), 2u);
    });
}

TEST(FrameClock, UptimeSpansTheDeliveredStamps)
{
    on_fresh_thread([] {
        EXPECT_EQ(uptime_secs(), std::nullopt);
        FakeDisplay display;
        display.install();
        Recorder rec;
        FrameHandle handle = add_frame_consumer(WINDOW, rec.callback());
        display.frame(WINDOW, 10.0);
        EXPECT_EQ(uptime_secs(), 0u);
        display.frame(WINDOW, 12.7);
        EXPECT_EQ(uptime_secs(), 2u);
        display.frame(WINDOW, 11.0);
        EXPECT_EQ(uptime_secs(), 1u) << "the span runs to the last stamp";
    });
}

TEST(FrameClock, ConsumerLivesAsLongAsTheScopeItWasHandedTo)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder rec;
        zub_reactive::Scope scope = zub_reactive::Scope::child();
        scope.enter([&] { add_frame_consumer(WINDOW, rec.callback()).in_scope(); });
        EXPECT_EQ(frame_consumer_count(), 1u);
        display.frame(WINDOW, 1.0);
        EXPECT_EQ(rec.frames.size(), 1u);
        scope.dispose();
        EXPECT_EQ(frame_consumer_count(), 0u);
        EXPECT_EQ(display.cancels, 1);

        zub_reactive::Scope dead = zub_reactive::Scope::child();
        dead.dispose();
        dead.enter([&] { add_frame_consumer(WINDOW, rec.callback()).in_scope(); });
        EXPECT_EQ(frame_consumer_count(), 0u) << "a scope that no longer exists removes the consumer at once";
    });
}

TEST(FrameClock, ConsumersMayChangeTheClockFromTheirCallbacks)
{
    on_fresh_thread([] {
        FakeDisplay display;
        display.install();
        Recorder added;
        std::optional<FrameHandle> self;
        std::optional<FrameHandle> later;
        self = add_frame_consumer(WINDOW, [&](const Frame&) {
            later = add_frame_consumer(WINDOW, added.callback());
            self.reset(); // removes the running consumer
            return FrameFlow::Continue;
        });
        display.frame(WINDOW, 1.0);
        EXPECT_EQ(frame_consumer_count(), 1u);
        EXPECT_TRUE(added.frames.empty()) << "a consumer added during a frame waits for the next one";
        display.frame(WINDOW, 2.0);
        ASSERT_EQ(added.frames.size(), 1u);
        EXPECT_EQ(added.frames[0].delta.count(), 0.0);
    });
}

TEST(FrameNative, IdsCountFromOneAndEachCallbackRunsAtMostOnce)
{
    on_fresh_thread([] {
        int calls = 0;
        std::uint64_t first = native::register_callback([&](const FrameStamp&) { ++calls; });
        std::uint64_t second = native::register_callback([&](const FrameStamp&) { ++calls; });
        EXPECT_EQ(first, 1u);
        EXPECT_EQ(second, 2u);
        native::cancel(second);
        native::deliver(second, { std::nullopt, 1.0 });
        EXPECT_EQ(calls, 0) << "a cancelled id delivers nothing";
        native::deliver(first, { std::nullopt, 1.0 });
        native::deliver(first, { std::nullopt, 2.0 });
        EXPECT_EQ(calls, 1) << "an id already delivered delivers nothing";
        native::deliver(99, { std::nullopt, 1.0 });
    });
}

TEST(FrameNative, APanickingConsumerIsContainedAndTheClockStaysUsable)
{
    on_fresh_thread([] {
        std::vector<std::string> errors;
        zub_base::log::Observer log([&](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Error)
                errors.emplace_back(r.message);
        });
        FakeDisplay display;
        display.install();
        int panics = 0;
        FrameHandle bad = add_frame_consumer(WINDOW, [&](const Frame&) -> FrameFlow {
            ++panics;
            zub_base::panic("animation lost its node");
        });
        Recorder rec;
        FrameHandle good = add_frame_consumer(WINDOW, rec.callback());
        display.frame(WINDOW, 1.0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "panic contained at an FFI boundary: animation lost its node");
        EXPECT_FALSE(bad.is_active()) << "the consumer that panicked counts as stopped";
        display.frame(WINDOW, 2.0);
        display.frame(WINDOW, 3.0);
        EXPECT_EQ(panics, 1);
        EXPECT_EQ(rec.frames.size(), 2u) << "the window's other consumer keeps getting frames";
    });
}

namespace {

// Built before the clock's state, so destroyed after it at thread exit.
struct TouchesClockLate {
    ~TouchesClockLate() { (void)frame_consumer_count(); }
};
struct DropsHandleLate {
    FrameHandle handle;
};

} // namespace

TEST(FrameClockDeathTest, UseDuringThreadTeardownStopsTheProcess)
{
    EXPECT_DEATH(on_fresh_thread([] {
        static thread_local TouchesClockLate late;
        (void)&late;
        (void)frame_consumer_count();
    }),
                 "zub_core::frame: cannot access a Thread Local Storage value during or after destruction");
}

TEST(FrameClockDeathTest, AHandleDroppedDuringThreadTeardownDoesNothing)
{
    EXPECT_EXIT(
        {
            on_fresh_thread([] {
                static thread_local DropsHandleLate late;
                late.handle = add_frame_consumer(WINDOW, [](const Frame&) { return FrameFlow::Continue; });
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
