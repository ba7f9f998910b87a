#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::CountingScheduler;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

TEST(Flush, OneSchedulerCallPerBurstOfWrites)
{
    on_fresh_thread([] {
        CountingScheduler scheduler;
        scheduler.install(false);
        auto a = Signal<int>::create(0);
        auto b = Signal<int>::create(0);
        a.set(1);
        EXPECT_EQ(*scheduler.calls, 1);
        EXPECT_TRUE(records::runtime().flush_scheduled);
        b.set(1);
        EXPECT_EQ(*scheduler.calls, 1) << "the second write finds the flush scheduled";
        EXPECT_EQ(records::node(b.key())->changed_at, records::node(a.key())->changed_at + 1);
        flush_sync();
        EXPECT_FALSE(records::runtime().flush_scheduled);
        a.set(2);
        EXPECT_EQ(*scheduler.calls, 2);
    });
}

TEST(Flush, WithoutASchedulerTheFlagIsSetAllTheSame)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(0);
        a.set(1);
        EXPECT_TRUE(records::runtime().flush_scheduled);
        a.set(2);
        flush_sync();
        EXPECT_FALSE(records::runtime().flush_scheduled);
    });
}

TEST(Flush, BatchesHoldTheFlushUntilTheOutermostEnd)
{
    on_fresh_thread([] {
        CountingScheduler scheduler;
        scheduler.install(false);
        auto s = Signal<int>::create(0);
        int runs = 0;
        Effect::create([&] {
            s.get();
            ++runs;
        });
        batch([&] {
            s.set(1);
            batch([&] { s.set(2); });
            EXPECT_EQ(runs, 1) << "an inner batch end does not flush";
        });
        EXPECT_EQ(runs, 2) << "the outermost end flushed before returning";
        EXPECT_EQ(*scheduler.calls, 0) << "writes inside a batch schedule nothing";
        EXPECT_EQ(batch([] { return 5; }), 5);
    });
}

TEST(Flush, ReactionsRunByClassThenDepthThenAge)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        std::vector<std::string> order;
        auto record = [&](const char* name) {
            return [&order, &s, name] {
                s.get();
                order.push_back(name);
            };
        };
        Scope inner = Scope::child();
        inner.enter([&] { create_reaction(record("inner effect"), EFFECT_CLASS); });
        create_reaction(record("older effect"), EFFECT_CLASS);
        create_reaction(record("newer effect"), EFFECT_CLASS);
        inner.enter([&] { create_reaction(record("inner binding"), BINDING_CLASS); });
        create_reaction(record("outer binding"), BINDING_CLASS);
        order.clear();
        s.set(1);
        flush_sync();
        EXPECT_EQ(order, (std::vector<std::string> { "outer binding", "inner binding", "older effect", "newer effect",
                                                     "inner effect" }));
    });
}

TEST(Flush, CheckedReactionWhoseMemosDidNotChangeDoesNotRun)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(2);
        auto parity = Memo<int>::create([=] { return s.get() % 2; });
        int runs = 0;
        Effect e = Effect::create([&] {
            parity.get();
            ++runs;
        });
        s.set(4);
        EXPECT_EQ(records::node(e.key())->state, NodeState::Check);
        flush_sync();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(records::node(e.key())->state, NodeState::Clean);
        s.set(5);
        flush_sync();
        EXPECT_EQ(runs, 2);
    });
}

TEST(Flush, AReactionWritingItsOwnSourceHitsTheReRunCap)
{
    on_fresh_thread([] {
        test_support::Warnings warnings;
        auto s = Signal<int>::create(0);
        int runs = 0;
        Effect e = Effect::create([&] {
            int v = s.get();
            ++runs;
            s.set(v + 1);
        });
        runs = 0;
        s.set(0);
        flush_sync();
        EXPECT_EQ(runs, 100);
        auto lines = warnings.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("zub-reactive: effect created at ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("flush_test.cpp:"), std::string::npos) << "names the creation site: " << lines[0];
        EXPECT_NE(lines[0].find("exceeded the re-run cap; skipping it for the rest of this drain (the next source "
                                "write re-arms it)"),
                  std::string::npos);
        auto info = records::node(e.key());
        EXPECT_EQ(info->state, NodeState::Clean);
        EXPECT_FALSE(info->queued);
        s.set(0);
        EXPECT_TRUE(records::node(e.key())->queued) << "the next write queues it again";
    });
}

TEST(Flush, TurnEndCallbacksThatKeepWritingStopAfterEightRounds)
{
    on_fresh_thread([] {
        test_support::Warnings warnings;
        CountingScheduler scheduler;
        scheduler.install(false);
        auto s = Signal<int>::create(0);
        int runs = 0;
        Effect e = Effect::create([&] {
            s.get();
            ++runs;
        });
        int turn_ends = 0;
        on_turn_end([&] {
            ++turn_ends;
            s.set(turn_ends);
        });
        flush_sync();
        EXPECT_EQ(turn_ends, 8);
        EXPECT_EQ(runs, 1 + 7);
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_EQ(warnings.lines()[0], "zub-reactive: turn-end callbacks still scheduling work after 8 rounds; "
                                       "deferring the rest to the next turn");
        EXPECT_TRUE(records::node(e.key())->queued) << "left for the next flush";
        EXPECT_FALSE(records::runtime().flushing);
        EXPECT_GE(*scheduler.calls, 1) << "the last write asked for the next flush";
    });
}

TEST(Flush, FlushInsideAReactionIsANoOp)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        auto t = Signal<int>::create(0);
        int other_runs = 0;
        Effect::create([&] {
            if (s.get() == 1) {
                t.set(1);
                flush_sync();
                EXPECT_EQ(other_runs, 1) << "the nested flush ran nothing";
            }
        });
        Effect::create([&] {
            t.get();
            ++other_runs;
        });
        s.set(1);
        flush_sync();
        EXPECT_EQ(other_runs, 2) << "a later pass of the same flush ran it";
    });
}

TEST(Flush, AtTurnEndRunsNowOutsideBatchesAndAfterReactionsInside)
{
    on_fresh_thread([] {
        std::vector<std::string> order;
        at_turn_end([&] { order.push_back("now"); });
        EXPECT_EQ(order, (std::vector<std::string> { "now" }));
        auto s = Signal<int>::create(0);
        Effect::create([&] {
            if (s.get() > 0)
                order.push_back("reaction");
        });
        on_turn_end([&] { order.push_back("persistent"); });
        batch([&] {
            at_turn_end([&] { order.push_back("once"); });
            s.set(1);
        });
        EXPECT_EQ(order, (std::vector<std::string> { "now", "reaction", "once", "persistent" }));
    });
}

TEST(Flush, PersistentCallbacksAloneDoNotMakeABatchFlush)
{
    on_fresh_thread([] {
        int turn_ends = 0;
        on_turn_end([&] { ++turn_ends; });
        batch([] {});
        EXPECT_EQ(turn_ends, 0);
        flush_sync();
        EXPECT_EQ(turn_ends, 1) << "every flush runs the turn end, even with nothing pending";
    });
}

TEST(Flush, FlushNowInsideABatchFlushesAndKeepsTheDepth)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        int seen = 0;
        Effect::create([&] { seen = s.get(); });
        batch([&] {
            batch([&] {
                s.set(3);
                flush_now();
                EXPECT_EQ(seen, 3);
                EXPECT_EQ(records::runtime().batch_depth, 2u);
            });
        });
    });
}

TEST(Flush, ATurnEndWriteAsksForANewFlushAndRunsInTheNextRound)
{
    on_fresh_thread([] {
        CountingScheduler scheduler;
        scheduler.install(false);
        auto s = Signal<int>::create(0);
        int runs = 0;
        Effect::create([&] {
            s.get();
            ++runs;
        });
        bool wrote = false;
        on_turn_end([&] {
            if (!wrote) {
                wrote = true;
                s.set(1);
            }
        });
        flush_sync();
        EXPECT_EQ(*scheduler.calls, 1);
        EXPECT_EQ(runs, 2);
    });
}

TEST(Flush, ASchedulerThatReplacesItselfStaysAliveWhileItRuns)
{
    on_fresh_thread([] {
        auto alive = std::make_shared<int>(0);
        int calls = 0;
        install_scheduler([alive, &calls] {
            ++calls;
            install_scheduler([] {});
            EXPECT_EQ(*alive, 0) << "still alive after its replacement";
        });
        std::weak_ptr<int> watch = alive;
        alive.reset();
        auto s = Signal<int>::create(0);
        s.set(1);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(watch.expired()) << "released once the call returned";
    });
}
