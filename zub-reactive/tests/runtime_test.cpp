#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

TEST(Runtime, FreshThreadStartsWithRootScopeClockOneAndSequenceZero)
{
    on_fresh_thread([] {
        auto rt = records::runtime();
        EXPECT_EQ(rt.clock, 1u);
        EXPECT_EQ(rt.next_seq, 0u);
        EXPECT_EQ(rt.root, rt.current_owner);
        EXPECT_TRUE(Scope::root().is_alive());
        EXPECT_EQ(Scope::current(), Scope::root());

        auto a = Signal<int>::create(0);
        auto b = Signal<int>::create(0);
        EXPECT_EQ(records::node(a.key())->seq, 0u);
        EXPECT_EQ(records::node(b.key())->seq, 1u);
        Scope child = Scope::child();
        auto c = child.enter([] { return Signal<int>::create(0); });
        EXPECT_EQ(records::node(c.key())->depth, 1u);
        EXPECT_EQ(records::node(c.key())->seq, 2u);
    });
}

TEST(Runtime, KeyOfRemovedNodeStaysStaleAfterSlotReuse)
{
    on_fresh_thread([] {
        Scope scope = Scope::child();
        auto old = scope.enter([] { return Signal<int>::create(1); });
        scope.dispose();
        auto reused = Signal<int>::create(2);
        ASSERT_EQ(reused.key().index, old.key().index) << "the freed slot is taken again";
        EXPECT_NE(reused.key().version, old.key().version);
        EXPECT_FALSE(old.try_with([](int v) { return v; }).has_value());
        old.set(7);
        EXPECT_EQ(reused.get(), 2) << "a stale handle never reaches the new node";
    });
}

TEST(Runtime, ActiveRunNamesTheRunningReactionOutsideUntrackedSections)
{
    on_fresh_thread([] {
        EXPECT_FALSE(active_run().has_value());
        std::optional<RunId> inside, untracked;
        Effect e = Effect::create([&] {
            inside = active_run();
            untracked = untrack([] { return active_run(); });
        });
        EXPECT_EQ(inside, e.key());
        EXPECT_FALSE(untracked.has_value());
        EXPECT_FALSE(active_run().has_value());
    });
}

TEST(Runtime, UsingTheRuntimeInsideAStepPanicsAndLeavesItUsable)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(1);
        auto b = Signal<int>::create(2);
        std::string text = panic_text_of([&] { a.update([&](int& v) { v = b.get(); }); });
        EXPECT_NE(text.find("already in use"), std::string::npos) << text;
        EXPECT_EQ(a.get(), 1) << "nothing was stored";
        EXPECT_NE(panic_text_of([&] { a.update([&](int&) { (void)Signal<int>::create(0); }); }), "");
        a.set(3);
        EXPECT_EQ(a.get(), 3);
    });
}

TEST(Runtime, RecoveryAfterAPanicInAFlushLetsQueuedReactionsRunAgain)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        int good_runs = 0;
        Effect::create([&] {
            if (s.get() == 1)
                zub_base::panic("boom");
        });
        Effect::create([&] {
            s.get();
            ++good_runs;
        });
        s.set(1);
        EXPECT_EQ(panic_text_of([] { flush_sync(); }), "boom");
        EXPECT_TRUE(records::runtime().flushing) << "the flush stays marked as running";
        flush_sync();
        EXPECT_EQ(good_runs, 1) << "a flush while marked running returns at once";

        recover_from_panic();
        auto rt = records::runtime();
        EXPECT_FALSE(rt.flushing);
        EXPECT_EQ(rt.pending, 0u);
        EXPECT_EQ(rt.observer_depth, 0u);

        test_support::CountingScheduler scheduler;
        scheduler.install(false);
        s.set(2);
        EXPECT_EQ(*scheduler.calls, 1) << "writes schedule again";
        flush_sync();
        EXPECT_EQ(good_runs, 2) << "the reaction left queued by the panic runs again";
    });
}

TEST(Runtime, RecoveryResetsBatchDepthTurnEndQueueAndCurrentScope)
{
    on_fresh_thread([] {
        Scope scope = Scope::child();
        bool dropped_called = false;
        EXPECT_EQ(panic_text_of([&] {
                      batch([&] {
                          at_turn_end([&] { dropped_called = true; });
                          scope.enter([] { zub_base::panic("inner"); });
                      });
                  }),
                  "inner");
        // A guard already closed the batch; simulate a state left by a runner without guards.
        detail::batch_enter();
        detail::swap_current_scope(scope.key());
        recover_from_panic();
        auto rt = records::runtime();
        EXPECT_EQ(rt.batch_depth, 0u);
        EXPECT_EQ(rt.turn_end_once, 0u);
        EXPECT_EQ(rt.current_owner, rt.root);
        flush_sync();
        EXPECT_FALSE(dropped_called) << "one-shot callbacks are dropped uncalled";
    });
}
