#include <functional>

#include "support.hpp"

#include "records.hpp"

using namespace zub_reactive;
using test_support::on_fresh_thread;
using test_support::panic_text_of;

TEST(Reactions, EffectRunsAtCreationAndOncePerFlushAfterWrites)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(1);
        auto b = Signal<int>::create(2);
        std::vector<int> seen;
        Effect::create([&] { seen.push_back(a.get() + b.get()); });
        EXPECT_EQ(seen, (std::vector<int> { 3 }));
        a.set(10);
        b.set(20);
        a.set(100);
        flush_sync();
        EXPECT_EQ(seen, (std::vector<int> { 3, 120 }));
    });
}

TEST(Reactions, DependenciesAreRecordedAnewOnEveryRun)
{
    on_fresh_thread([] {
        auto use_b = Signal<bool>::create(false);
        auto a = Signal<int>::create(0);
        auto b = Signal<int>::create(0);
        int runs = 0;
        Effect::create([&] {
            ++runs;
            if (use_b.get())
                b.get();
            else
                a.get();
        });
        use_b.set(true);
        flush_sync();
        EXPECT_EQ(runs, 2);
        a.set(1);
        flush_sync();
        EXPECT_EQ(runs, 2) << "a was read only by the first run";
        b.set(1);
        flush_sync();
        EXPECT_EQ(runs, 3);
    });
}

TEST(Reactions, BindAndWatchApplyAccordingToTheirRules)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(1);
        std::vector<int> bound, seeded;
        std::vector<std::pair<int, int>> watched;
        bind([=] { return s.get(); }, [&](int v) { bound.push_back(v); });
        bind_seeded(1, [=] { return s.get(); }, [&](int v) { seeded.push_back(v); });
        watch([=] { return s.get(); }, [&](int now, int before) { watched.emplace_back(now, before); });
        EXPECT_EQ(bound, (std::vector<int> { 1 })) << "bind applies at creation";
        EXPECT_TRUE(seeded.empty()) << "a first value equal to the seed applies nothing";
        EXPECT_TRUE(watched.empty()) << "watch does not call back at creation";

        s.set(1);
        flush_sync();
        EXPECT_EQ(bound, (std::vector<int> { 1 })) << "an equal value is not applied";
        EXPECT_TRUE(seeded.empty());
        EXPECT_EQ(watched, (std::vector<std::pair<int, int>> { { 1, 1 } })) << "watch has no equality test";

        s.set(2);
        flush_sync();
        EXPECT_EQ(bound, (std::vector<int> { 1, 2 }));
        EXPECT_EQ(seeded, (std::vector<int> { 2 }));
        EXPECT_EQ(watched.back(), (std::pair<int, int> { 2, 1 }));
    });
}

TEST(Reactions, RunCleanupsRunOnceBeforeTheNextRun)
{
    on_fresh_thread([] {
        EXPECT_FALSE(on_run_retrack([] {}));
        auto s = Signal<int>::create(0);
        std::vector<std::string> log;
        bool inside_untrack = true;
        Effect::create([&] {
            int v = s.get();
            log.push_back("run " + std::to_string(v));
            on_run_retrack([&log, v] { log.push_back("cleanup " + std::to_string(v)); });
            inside_untrack = untrack([] { return on_run_retrack([] {}); });
        });
        EXPECT_FALSE(inside_untrack);
        s.set(1);
        flush_sync();
        EXPECT_EQ(log, (std::vector<std::string> { "run 0", "cleanup 0", "run 1" }));
    });
}

TEST(Reactions, AReactionInADisposedScopeNeverRuns)
{
    on_fresh_thread([] {
        Scope gone = Scope::child();
        gone.dispose();
        int runs = 0;
        gone.enter([&] { Effect::create([&] { ++runs; }); });
        EXPECT_EQ(runs, 0);
    });
}

TEST(Reactions, APanicAtCreationRestoresObserverStackAndScope)
{
    on_fresh_thread([] {
        Scope s = Scope::child();
        Effect outer = Effect::create([&] {
            EXPECT_EQ(panic_text_of([&] {
                          s.enter([] { Effect::create([] { zub_base::panic("created"); }); });
                      }),
                      "created");
            EXPECT_EQ(active_run(), std::optional<RunId>(*active_run()));
        });
        EXPECT_EQ(records::runtime().observer_depth, 0u);
        EXPECT_EQ(Scope::current(), Scope::root());
        (void)outer;
    });
}

TEST(Reactions, AReactionThatDisposesItsOwnScopeFinishesAndNeverRunsAgain)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        Scope owner = Scope::child();
        int runs = 0;
        owner.enter([&] {
            Effect::create([&] {
                ++runs;
                if (s.get() == 1) {
                    owner.dispose();
                    s.get(); // records nothing now
                }
            });
        });
        s.set(1);
        flush_sync();
        EXPECT_EQ(runs, 2);
        s.set(2);
        flush_sync();
        EXPECT_EQ(runs, 2);
        EXPECT_TRUE(records::node(s.key())->observers.empty());
    });
}

TEST(Memos, ChainsAndDiamondsComputeEachValueOnce)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(1);
        int computes = 0;
        auto left = Memo<int>::create([&] { ++computes; return s.get() + 1; });
        auto right = Memo<int>::create([&] { ++computes; return s.get() * 2; });
        auto sum = Memo<int>::create([&] { ++computes; return left.get() + right.get(); });
        std::vector<int> seen;
        Effect::create([&] { seen.push_back(sum.get()); });
        computes = 0;
        s.set(5);
        flush_sync();
        EXPECT_EQ(seen, (std::vector<int> { 4, 16 }));
        EXPECT_EQ(computes, 3);
        EXPECT_EQ(sum.get_untracked(), 16);
    });
}

TEST(Memos, AnUnchangedMemoValueStopsPropagation)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(1);
        int downstream = 0;
        auto positive = Memo<bool>::create([&] { return s.get() > 0; });
        auto label = Memo<std::string>::create([&] {
            ++downstream;
            return std::string(positive.get() ? "yes" : "no");
        });
        int runs = 0;
        Effect::create([&] {
            label.get();
            ++runs;
        });
        s.set(2);
        flush_sync();
        EXPECT_EQ(downstream, 1);
        EXPECT_EQ(runs, 1);
        s.set(-1);
        flush_sync();
        EXPECT_EQ(downstream, 2);
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(label.get(), "no");
    });
}

TEST(Memos, AMemoReadOutsideAReactionIsBroughtUpToDate)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(1);
        auto m = Memo<int>::create([=] { return s.get() * 10; });
        s.set(2);
        EXPECT_EQ(m.get(), 20);
        Scope gone = Scope::child();
        auto owned = gone.enter([=] { return Memo<int>::create([=] { return s.get(); }); });
        gone.dispose();
        EXPECT_FALSE(owned.try_with([](int v) { return v; }).has_value());
    });
}

TEST(Reactions, ReRecordedDependenciesStayLinkedAtBothEnds)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(0);
        auto b = Signal<int>::create(0);
        auto c = Signal<int>::create(0);
        auto mode = Signal<int>::create(0);
        Scope a_scope = Scope::child();
        auto doomed = a_scope.enter([] { return Signal<int>::create(0); });
        int runs = 0;
        Effect e = Effect::create([&] {
            ++runs;
            switch (mode.get()) {
            case 0: // a, b, c in order
                a.get();
                b.get();
                c.get();
                doomed.try_with([](int) {});
                break;
            case 1: // another order, b dropped
                c.get();
                a.get();
                break;
            case 2: // a source disposed in the middle of the run
                doomed.try_with([](int) {});
                a.get();
                a_scope.dispose();
                c.get();
                b.get();
                break;
            }
        });
        EXPECT_EQ(records::check_links(), "");
        struct Step {
            int mode;
            std::vector<NodeKey> sources;
        } steps[] = {
            { 1, { mode.key(), c.key(), a.key() } },
            { 0, { mode.key(), a.key(), b.key(), c.key(), doomed.key() } },
            { 2, { mode.key(), a.key(), c.key(), b.key() } },
        };
        for (const auto& step : steps) {
            mode.set(step.mode);
            flush_sync();
            EXPECT_EQ(records::node(e.key())->sources, step.sources) << "mode " << step.mode;
            EXPECT_EQ(records::check_links(), "") << "mode " << step.mode;
        }
        mode.set(1);
        flush_sync();
        int before = runs;
        b.set(1);
        flush_sync();
        EXPECT_EQ(runs, before) << "b was dropped by the last run";
        a.set(1);
        flush_sync();
        EXPECT_EQ(runs, before + 1);
        EXPECT_EQ(records::check_links(), "");
    });
}

// A node keeps one source or one observer in place and moves a longer list
// elsewhere; lists that grow past one and shrink back must stay linked and
// mark exactly what was read.
TEST(Reactions, SourceListsGrowingPastOneAndShrinkingBackStayExact)
{
    on_fresh_thread([] {
        auto count = Signal<int>::create(0);
        std::vector<Signal<int>> ins;
        for (int i = 0; i < 6; ++i)
            ins.push_back(Signal<int>::create(0));
        int runs = 0;
        Effect e = Effect::create([&] {
            ++runs;
            for (int i = 0; i < count.get(); ++i)
                ins[static_cast<std::size_t>(i)].get();
        });
        for (int k : { 1, 4, 1, 0, 6, 2, 0, 1 }) {
            count.set(k);
            flush_sync();
            std::vector<NodeKey> expected { count.key() };
            for (int i = 0; i < k; ++i)
                expected.push_back(ins[static_cast<std::size_t>(i)].key());
            EXPECT_EQ(records::node(e.key())->sources, expected) << "reading " << k;
            EXPECT_EQ(records::check_links(), "") << "reading " << k;
            for (int i = 0; i < 6; ++i) {
                int before = runs;
                ins[static_cast<std::size_t>(i)].set(ins[static_cast<std::size_t>(i)].get_untracked() + 1);
                flush_sync();
                EXPECT_EQ(runs - before, i < k ? 1 : 0) << "reading " << k << ", writing input " << i;
            }
        }
    });
}

TEST(Reactions, ObserverListsGrowingPastOneAndShrinkingBackStayExact)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        auto doubled = Memo<int>::create([=] { return s.get() * 2; });
        std::vector<Scope> scopes;
        std::vector<int> runs; // per effect, in creation order
        std::vector<bool> live;
        // Adds `n` effects in a scope of their own, each on the signal and the memo.
        auto add = [&](int n) {
            Scope scope = Scope::child();
            for (int i = 0; i < n; ++i) {
                std::size_t at = runs.size();
                runs.push_back(0);
                live.push_back(true);
                scope.enter([&, at] {
                    Effect::create([&, at] {
                        s.get();
                        doubled.get();
                        ++runs[at];
                    });
                });
            }
            scopes.push_back(scope);
        };
        auto drop = [&](std::size_t scope, std::size_t first, std::size_t n) {
            scopes[scope].dispose();
            for (std::size_t i = first; i < first + n; ++i)
                live[i] = false;
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            std::size_t observers; // of the signal: the memo and the live effects
        };
        Step steps[] = {
            { "one effect", [&] { add(1); }, 2 },
            { "four more", [&] { add(4); }, 6 },
            { "the four gone", [&] { drop(1, 1, 4); }, 2 },
            { "one more", [&] { add(1); }, 3 },
            { "the first gone", [&] { drop(0, 0, 1); }, 2 },
            { "the last gone", [&] { drop(2, 5, 1); }, 1 },
            { "three more", [&] { add(3); }, 4 },
        };
        for (const Step& step : steps) {
            step.act();
            EXPECT_EQ(records::node(s.key())->observers.size(), step.observers) << step.what;
            EXPECT_EQ(records::node(doubled.key())->observers.size(), step.observers - 1) << step.what;
            EXPECT_EQ(records::check_links(), "") << step.what;
            std::vector<int> before = runs;
            s.set(s.get_untracked() + 1);
            flush_sync();
            for (std::size_t i = 0; i < runs.size(); ++i)
                EXPECT_EQ(runs[i] - before[i], live[i] ? 1 : 0) << step.what << ", effect " << i;
        }
    });
}

TEST(Reactions, APanicInARunKeepsTheSourcesReadBeforeIt)
{
    on_fresh_thread([] {
        auto a = Signal<int>::create(0);
        auto b = Signal<int>::create(0);
        Effect e = Effect::create([&] {
            if (a.get() == 1)
                zub_base::panic("mid-run");
            b.get();
        });
        a.set(1);
        EXPECT_EQ(panic_text_of([] { flush_sync(); }), "mid-run");
        recover_from_panic();
        EXPECT_EQ(records::node(e.key())->sources, (std::vector<NodeKey> { a.key() }));
        EXPECT_EQ(records::check_links(), "");
    });
}

TEST(Reactions, ACleanupThatPanicsStopsTheRunBeforeTheCallable)
{
    on_fresh_thread([] {
        auto s = Signal<int>::create(0);
        int runs = 0;
        bool later_cleanup = false;
        Effect::create([&] {
            ++runs;
            if (s.get() == 0) {
                on_run_retrack([] { zub_base::panic("cleanup"); });
                on_run_retrack([&] { later_cleanup = true; });
            }
        });
        s.set(1);
        EXPECT_EQ(panic_text_of([] { flush_sync(); }), "cleanup");
        EXPECT_EQ(runs, 1) << "the callable was not called";
        EXPECT_FALSE(later_cleanup) << "the remaining cleanups are destroyed uncalled";
        EXPECT_EQ(records::runtime().observer_depth, 0u);
        EXPECT_EQ(records::check_links(), "");
        recover_from_panic();
    });
}

// A run starts detached from what the previous run read, so a write the run
// makes to such a source, before reading it again, marks nothing that runs:
// one write and one flush run it once, and the running node stays as it was.
TEST(Reactions, AWriteToASourceNotYetReadByThisRunDoesNotQueueItAgain)
{
    struct Counts {
        int runs = 0;
        int computes = 0;
        int self_marked = 0; // writes that changed the state of the node making them
    };
    // Bumps `s` from inside a run and notes whether that marked the running node.
    static constexpr auto bump = [](Signal<int> s, Counts& c) {
        auto state = [] { return records::node(*active_run())->state; };
        NodeState before = state();
        s.set(s.get_untracked() + 1);
        if (state() != before)
            ++c.self_marked;
    };
    // An effect that counts its runs and reads `m`; a memo that counts its computes and doubles `s`.
    static constexpr auto reader = [](Memo<int> m, Counts& c) {
        Effect::create([=, &c] {
            ++c.runs;
            m.get();
        });
    };
    static constexpr auto doubled = [](Signal<int> s, Counts& c) {
        return Memo<int>::create([=, &c] {
            ++c.computes;
            return s.get() * 2;
        });
    };
    // Each row builds its graph on `go`, written once, and `s`, which the graph writes.
    struct Case {
        const char* name;
        void (*build)(Signal<int> go, Signal<int> s, Counts& counts);
        int runs;
        int computes;
    } cases[] = {
        { "an effect writes a signal, then reads it",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              Effect::create([=, &c] {
                  go.get();
                  ++c.runs;
                  bump(s, c);
                  s.get();
              });
          },
          1, 0 },
        { "an effect writes a signal only its first run read",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              Effect::create([=, &c] {
                  ++c.runs;
                  if (go.get() == 0)
                      s.get();
                  else
                      bump(s, c);
              });
          },
          1, 0 },
        { "a memo writes a signal, then reads it",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              // Read through a memo, so that the refresh runs from Check.
              auto front = Memo<int>::create([=] { return go.get(); });
              reader(Memo<int>::create([=, &c] {
                         ++c.computes;
                         int g = front.get();
                         bump(s, c);
                         return g + s.get();
                     }),
                     c);
          },
          1, 1 },
        { "a memo writes a signal only its first compute read",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              reader(Memo<int>::create([=, &c] {
                         ++c.computes;
                         if (go.get() == 0)
                             return s.get();
                         bump(s, c);
                         return -1;
                     }),
                     c);
          },
          1, 1 },
        { "an effect writes the source of a memo only its first run read",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              auto m = doubled(s, c);
              Effect::create([=, &c] {
                  ++c.runs;
                  if (go.get() == 0)
                      m.get();
                  else
                      bump(s, c);
              });
          },
          1, 0 },
        { "an effect writes the source of a memo, then reads the memo",
          [](Signal<int> go, Signal<int> s, Counts& c) {
              auto m = doubled(s, c);
              Effect::create([=, &c] {
                  go.get();
                  ++c.runs;
                  bump(s, c);
                  m.get();
              });
          },
          1, 1 },
    };
    for (const Case& row : cases) {
        on_fresh_thread([&] {
            test_support::Warnings warnings;
            auto go = Signal<int>::create(0);
            auto s = Signal<int>::create(0);
            Counts counts;
            row.build(go, s, counts);
            counts = {};
            go.set(1);
            flush_sync();
            EXPECT_EQ(counts.runs, row.runs) << row.name;
            EXPECT_EQ(counts.computes, row.computes) << row.name;
            EXPECT_EQ(counts.self_marked, 0) << row.name;
            EXPECT_TRUE(warnings.lines().empty()) << row.name;
            EXPECT_EQ(records::runtime().pending, 0u) << row.name;
            EXPECT_EQ(records::check_links(), "") << row.name;
        });
    }
}

// Two reactions over the same memos, each reading a signal first: one that
// does not change, then a memo over a memo; the first reads a memo of a
// second signal after them. Every source is behind a memo or unchanged, so
// a write leaves the reactions to verify. It runs a reaction exactly when
// something it read changed, computes each memo at most once however many
// reactions verify it, and leaves every node clean.
TEST(Reactions, ReactionsInCheckRunExactlyWhenOneOfTheirSourcesChanged)
{
    on_fresh_thread([] {
        auto quiet = Signal<int>::create(0);
        auto b = Signal<int>::create(1);
        auto c = Signal<int>::create(0);
        int parity_computes = 0;
        int label_computes = 0;
        auto parity = Memo<int>::create([&] {
            ++parity_computes;
            return b.get() % 2;
        });
        auto label = Memo<int>::create([&] {
            ++label_computes;
            return parity.get() * 10;
        });
        auto c_twice = Memo<int>::create([&] { return c.get() * 2; });
        int first_runs = 0;
        int second_runs = 0;
        Effect first = Effect::create([&] {
            quiet.get();
            label.get();
            c_twice.get();
            ++first_runs;
        });
        Effect second = Effect::create([&] {
            quiet.get();
            label.get();
            ++second_runs;
        });

        struct Case {
            const char* write;
            std::function<void()> apply;
            int parity_computes, label_computes, first_runs, second_runs;
        };
        const Case cases[] = {
            // Parity stays odd: the label is not computed and nothing runs.
            { "b 1 -> 3", [&] { b.set(3); }, 1, 0, 0, 0 },
            // Parity changes: the label computes once for both reactions.
            { "b 3 -> 4", [&] { b.set(4); }, 1, 1, 1, 1 },
            // Only the first reads c; the memos stay as they are.
            { "c 0 -> 1", [&] { c.set(1); }, 0, 0, 1, 0 },
            // A change behind the memos and one after them in the same flush.
            { "b 4 -> 6, c 1 -> 2",
              [&] {
                  b.set(6);
                  c.set(2);
              },
              1, 0, 1, 0 },
        };
        for (const Case& step : cases) {
            SCOPED_TRACE(step.write);
            parity_computes = label_computes = first_runs = second_runs = 0;
            step.apply();
            flush_sync();
            EXPECT_EQ(parity_computes, step.parity_computes);
            EXPECT_EQ(label_computes, step.label_computes);
            EXPECT_EQ(first_runs, step.first_runs);
            EXPECT_EQ(second_runs, step.second_runs);
            for (NodeKey key : { parity.key(), label.key(), c_twice.key(), first.key(), second.key() })
                EXPECT_EQ(records::node(key)->state, NodeState::Clean);
        }
    });
}
