#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

namespace {

// Counts its destructions, to show values are destroyed exactly once.
struct Counted {
    std::shared_ptr<int> destroyed;
    int value = 0;
    Counted(std::shared_ptr<int> d, int v) : destroyed(std::move(d)), value(v) {}
    Counted(const Counted&) = delete;
    Counted(Counted&& o) noexcept : destroyed(std::move(o.destroyed)), value(o.value) {}
    Counted& operator=(Counted&& o) noexcept
    {
        if (destroyed)
            ++*destroyed;
        destroyed = std::move(o.destroyed);
        value = o.value;
        return *this;
    }
    ~Counted()
    {
        if (destroyed)
            ++*destroyed;
    }
    bool operator==(const Counted& o) const { return value == o.value; }
};

} // namespace

TEST(SignalCreation, OwnerIsTheCurrentScopeTheGivenOneOrTheRoot)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        auto in_root = Signal<int>::create(1);
        auto in_s = s.enter([] { return Signal<int>::create(2); });
        auto given = Signal<int>::new_in(s, 3);
        auto global = s.enter([] { return Signal<int>::global(4); });
        EXPECT_EQ(records::node(in_root.key())->owner, Scope::root().key());
        EXPECT_EQ(records::node(in_s.key())->owner, s.key());
        EXPECT_EQ(records::node(given.key())->owner, s.key());
        EXPECT_EQ(records::node(global.key())->owner, Scope::root().key());
        s.dispose();
        EXPECT_EQ(in_root.get(), 1);
        EXPECT_EQ(global.get(), 4);
        EXPECT_FALSE(in_s.is_live());
        EXPECT_FALSE(given.try_with([](int v) { return v; }).has_value());
    });
}

TEST(SignalCreation, ASignalMadeInsideAReactionIsNoDependencyAndSchedulesNothing)
{
    on_fresh_thread([] {
        std::optional<Signal<int>> made;
        Effect e = Effect::create([&] { made = Signal<int>::create(0); });
        EXPECT_TRUE(records::node(e.key())->sources.empty());
        EXPECT_FALSE(records::runtime().flush_scheduled);
    });
}

TEST(SignalReads, DisposedReadNamesTheCreationSite)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        int line = __LINE__ + 1;
        auto sig = s.enter([] { return Signal<int>::create(1); });
        s.dispose();
        std::string text = panic_text_of([&] { (void)sig.get(); });
        EXPECT_EQ(text.rfind("zub-reactive: read of disposed Signal created at ", 0), 0u) << text;
        EXPECT_NE(text.find("signal_test.cpp:" + std::to_string(line) + ":"), std::string::npos) << text;
        EXPECT_NE(text.find("(use try_with in closures that can outlive their scope)"), std::string::npos);
        EXPECT_NE(panic_text_of([&] { (void)sig.get_untracked(); }), "");
        EXPECT_EQ(records::runtime().observer_depth, 0u) << "the untracked read popped its entry";
    });
}

TEST(SignalReads, TrackingRecordsOncePerRunAndNotInsideUntrack)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(1);
        auto b = Signal<int>::create(2);
        auto c = Signal<int>::create(3);
        Effect e = Effect::create([&] {
            a.get();
            a.with([](int) {});
            a.track();
            b.get_untracked();
            c.with_untracked([&](int) { b.get(); });
            c.get();
        });
        EXPECT_EQ(records::node(e.key())->sources, (std::vector<NodeKey> { a.key(), c.key() }));
        EXPECT_EQ(records::node(a.key())->observers, (std::vector<NodeKey> { e.key() }));
        (void)a.get();
        EXPECT_EQ(records::node(a.key())->observers.size(), 1u) << "a read outside any reaction records nothing";
    });
}

TEST(SignalReads, NestedReadsAndWritesInsideAReadCallable)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(1);
        auto b = Signal<int>::create(2);
        a.with([&](int v) {
            EXPECT_EQ(a.get(), v) << "a nested read of the same signal works";
            b.set(5);
            Signal<int>::create(0); // creation works too: the runtime is free
        });
        EXPECT_EQ(b.get(), 5);
        std::string text = panic_text_of([&] { a.with([&](int) { a.set(9); }); });
        EXPECT_EQ(text, "zub-reactive: wrote to a Signal while a with()/try_with() read of it is still in flight — the "
                        "write would be lost. Finish the read closure first (copy the value out with get()) and write "
                        "after it returns.");
        EXPECT_EQ(a.get(), 1);
        a.set(2);
        EXPECT_EQ(a.get(), 2) << "the hold was released while unwinding";
        EXPECT_EQ(panic_text_of([&] { a.with([](int) { zub_base::panic("read"); }); }), "read");
        a.set(3);
        EXPECT_EQ(a.get(), 3);
    });
}

TEST(SignalReads, DisposingTheOwnerDuringAReadKeepsTheValueUntilTheReadEnds)
{
    on_fresh_thread([] {
        auto destroyed = std::make_shared<int>(0);
        Scope s = Scope::child();
        auto sig = Signal<Counted>::new_in(s, Counted(destroyed, 7));
        *destroyed = 0;
        sig.with([&](const Counted& v) {
            s.dispose();
            EXPECT_EQ(*destroyed, 0);
            EXPECT_EQ(v.value, 7);
        });
        EXPECT_EQ(*destroyed, 1);
        EXPECT_NE(panic_text_of([&] { sig.with([](const Counted&) {}); }), "");
    });
}

TEST(SignalWrites, WhatCountsAsAChange)
{
    on_fresh_thread([] {
        struct Case {
            const char* what;
            std::function<void(Signal<int>)> write;
            bool changes;
        } cases[] = {
            { "set with an equal value", [](Signal<int> s) { s.set(1); }, true },
            { "set with a new value", [](Signal<int> s) { s.set(2); }, true },
            { "set_if_changed equal", [](Signal<int> s) { s.set_if_changed(1); }, false },
            { "set_if_changed different", [](Signal<int> s) { s.set_if_changed(2); }, true },
            { "update that changes nothing", [](Signal<int> s) { s.update([](int&) {}); }, true },
        };
        for (const auto& c : cases) {
            flush_sync();
            auto s = Signal<int>::create(1);
            Effect e = Effect::create([=] { s.get(); });
            auto clock = records::runtime().clock;
            c.write(s);
            auto info = records::node(s.key());
            EXPECT_EQ(info->changed_at != 0, c.changes) << c.what;
            EXPECT_EQ(records::runtime().clock, clock + (c.changes ? 1 : 0)) << c.what;
            EXPECT_EQ(records::node(e.key())->state, c.changes ? NodeState::Dirty : NodeState::Clean) << c.what;
            EXPECT_EQ(records::runtime().flush_scheduled, c.changes) << c.what;
        }
    });
}

TEST(SignalWrites, FirstChangedWriteOnAFreshRuntimeIsStampedOne)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        s.set(1);
        EXPECT_EQ(records::node(s.key())->changed_at, 1u);
        EXPECT_EQ(records::runtime().clock, 2u);
    });
}

TEST(SignalWrites, ValuesPassedToWritesAreDestroyedExactlyOnce)
{
    on_fresh_thread([] {
        auto destroyed = std::make_shared<int>(0);
        Scope s = Scope::child();
        auto sig = Signal<Counted>::new_in(s, Counted(destroyed, 1));
        *destroyed = 0;
        sig.set_if_changed(Counted(destroyed, 1));
        EXPECT_EQ(*destroyed, 1) << "the equal value";
        EXPECT_EQ(records::node(sig.key())->changed_at, 0u);
        s.dispose();
        *destroyed = 0;
        sig.set(Counted(destroyed, 2));
        EXPECT_EQ(*destroyed, 1) << "a write to a disposed signal destroys its value";
        bool called = false;
        sig.update([&](Counted&) { called = true; });
        EXPECT_FALSE(called);
    });
}

TEST(SignalWrites, AnUpdateThatPanicsMarksNothing)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(1);
        Effect e = Effect::create([=] { s.get(); });
        EXPECT_EQ(panic_text_of([&] {
                      s.update([](int& v) {
                          v = 5;
                          zub_base::panic("update");
                      });
                  }),
                  "update");
        EXPECT_EQ(s.get(), 5) << "the value as the callable left it";
        EXPECT_EQ(records::node(s.key())->changed_at, 0u);
        EXPECT_EQ(records::node(e.key())->state, NodeState::Clean);
        s.set(6);
        EXPECT_EQ(s.get(), 6) << "the cell was freed";
    });
}
