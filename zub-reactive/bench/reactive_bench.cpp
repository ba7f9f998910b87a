// Propagation shapes, each built as the peer measurement of the JS libraries
// builds it (the same graph, the same writes, and an effect body doing the
// same work), timed per write followed by the flush that brings every effect
// up to date. Writes of an equal value are no change, as a JS signal's are.
//
// Two timings of each shape: `peer/<shape>` as the peer times it (a fresh
// graph per run, the peer's number of writes, best of 5 runs), and
// `<shape>` in the steady state (one graph, written on and on). Every case
// checks what the effects saw, so a fast wrong answer fails.

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <zub_reactive/reactive.hpp>

using namespace zub_reactive;

namespace {

// A built shape: how many writes a peer run makes, write number i with its
// propagation, and whether what the effects saw is right after writes 0..i.
struct Built {
    int writes = 0;
    std::function<void(long)> step;
    std::function<bool(long)> check;
};

template <class T>
void write(const Signal<T>& s, T value)
{
    s.set_if_changed(std::move(value));
    flush_sync();
}

// 1,000 memos in a chain from one signal, one effect at the end.
Built deep()
{
    auto s = Signal<long>::create(0);
    Memo<long> c = Memo<long>::create([s] { return s.get() + 1; });
    for (int i = 1; i < 1000; ++i)
        c = Memo<long>::create([p = c] { return p.get() + 1; });
    auto out = std::make_shared<long>(0);
    Effect::create([out, c] { *out = c.get(); });
    return { 1000, [s](long i) { write(s, i); }, [out](long i) { return *out == i + 1000; } };
}

// One signal read by 1,000 memos, each with its own effect.
Built broad()
{
    auto s = Signal<long>::create(0);
    auto sum = std::make_shared<long>(0);
    for (long i = 0; i < 1000; ++i) {
        auto c = Memo<long>::create([s, i] { return s.get() + i; });
        Effect::create([sum, c] { *sum += c.get(); });
    }
    // At creation the effects add 0 + 1 + ... + 999; write j adds 1,000 (j + 1) more.
    return { 100, [s](long i) { write(s, i + 1); },
             [sum](long i) { return *sum == 499'500 * (i + 2) + 1000 * (i + 1) * (i + 2) / 2; } };
}

// One signal, 5 memos reading it, one memo summing them, one effect.
Built diamond()
{
    auto s = Signal<long>::create(0);
    std::vector<Memo<long>> mids;
    for (long i = 0; i < 5; ++i)
        mids.push_back(Memo<long>::create([s, i] { return s.get() + i; }));
    auto sum = Memo<long>::create([mids] {
        long total = 0;
        for (const auto& m : mids)
            total += m.get();
        return total;
    });
    auto out = std::make_shared<long>(0);
    Effect::create([out, sum] { *out = sum.get(); });
    return { 10'000, [s](long i) { write(s, i); }, [out](long i) { return *out == 5 * i + 10; } };
}

// A chain of 10 memos from the root signal, where each also reads the root
// (the first reads it twice); one effect reads the root and all 10.
Built triangle()
{
    auto s = Signal<long>::create(0);
    std::vector<Memo<long>> chain;
    chain.push_back(Memo<long>::create([s] { return s.get() + s.get(); }));
    for (int i = 1; i < 10; ++i)
        chain.push_back(Memo<long>::create([s, p = chain.back()] { return p.get() + s.get(); }));
    auto out = std::make_shared<long>(0);
    Effect::create([out, s, chain] {
        long total = s.get();
        for (const auto& c : chain)
            total += c.get();
        *out = total;
    });
    // Memo k holds (k + 2) s, so the effect sees s (1 + 2 + ... + 11).
    return { 10'000, [s](long i) { write(s, i); }, [out](long i) { return *out == 66 * i; } };
}

// 100 signals into one memo of all, then 100 memos picking one entry each,
// each with an effect.
Built mux()
{
    std::vector<Signal<long>> ins;
    for (int i = 0; i < 100; ++i)
        ins.push_back(Signal<long>::create(0));
    auto all = Memo<std::vector<long>>::create([ins] {
        std::vector<long> values;
        values.reserve(ins.size());
        for (const auto& in : ins)
            values.push_back(in.get());
        return values;
    });
    auto sum = std::make_shared<long>(0);
    for (std::size_t i = 0; i < 100; ++i) {
        auto c = Memo<long>::create([all, i] { return all.with([i](const std::vector<long>& v) { return v[i]; }); });
        Effect::create([sum, c] { *sum += c.get(); });
    }
    // A pick's effect runs again only when its entry changed.
    return { 1000, [ins](long i) { write(ins[static_cast<std::size_t>(i % 100)], i); },
             [sum](long last) {
                 std::array<long, 100> values {};
                 long expected = 0;
                 for (long i = 0; i <= last; ++i) {
                     long& v = values[static_cast<std::size_t>(i % 100)];
                     if (v != i) {
                         v = i;
                         expected += i;
                     }
                 }
                 return *sum == expected;
             } };
}

// One memo reading the same signal 30 times, one effect.
Built repeated()
{
    auto s = Signal<long>::create(0);
    auto c = Memo<long>::create([s] {
        long a = 0;
        for (int i = 0; i < 30; ++i)
            a += s.get();
        return a;
    });
    auto out = std::make_shared<long>(0);
    Effect::create([out, c] { *out = c.get(); });
    return { 10'000, [s](long i) { write(s, i); }, [out](long i) { return *out == 30 * i; } };
}

// 1,000 layers of 4 memos above 4 signals, each layer reading the previous;
// one effect on the last layer. A step writes the 4 signals one by one.
Built cellx()
{
    std::array<Signal<long>, 4> in = { Signal<long>::create(1), Signal<long>::create(2), Signal<long>::create(3),
                                       Signal<long>::create(4) };
    // The first layer reads the signals themselves.
    struct First {
        Signal<long> a, b, c, d;
    };
    struct Layer {
        Memo<long> a, b, c, d;
    };
    auto next = [](const auto& p) {
        return Layer {
            Memo<long>::create([p] { return p.b.get(); }),
            Memo<long>::create([p] { return p.a.get() - p.c.get(); }),
            Memo<long>::create([p] { return p.b.get() + p.d.get(); }),
            Memo<long>::create([p] { return p.c.get(); }),
        };
    };
    Layer l = next(First { in[0], in[1], in[2], in[3] });
    for (int i = 1; i < 1000; ++i)
        l = next(l);
    auto out = std::make_shared<long>(0);
    Effect::create([out, l] { *out = l.a.get() + l.b.get() + l.c.get() + l.d.get(); });
    return { 100,
             [in](long i) {
                 write(in[0], 4 + i);
                 write(in[1], 3L);
                 write(in[2], 2L);
                 write(in[3], 1L);
             },
             [out](long i) {
                 std::array<long, 4> v = { 4 + i, 3, 2, 1 };
                 for (int k = 0; k < 1000; ++k)
                     v = { v[1], v[0] - v[2], v[1] + v[3], v[2] };
                 return *out == v[0] + v[1] + v[2] + v[3];
             } };
}

// As the peer times it: each run builds the graph afresh in a scope of its
// own and times its writes; the best run counts.
void peer(benchmark::State& state, Built (*shape)())
{
    double best = std::numeric_limits<double>::infinity();
    double total = 0;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        Scope scope = Scope::child();
        Built g = scope.enter(shape);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < g.writes; ++i)
            g.step(i);
        auto end = std::chrono::steady_clock::now();
        state.PauseTiming();
        double ns = std::chrono::duration<double, std::nano>(end - start).count() / g.writes;
        best = std::min(best, ns);
        total += ns;
        ok = ok && g.check(g.writes - 1);
        scope.dispose();
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("wrong result");
    state.counters["best_ns_per_write"] = best;
    state.counters["mean_ns_per_write"] = total / static_cast<double>(state.iterations());
}

// The steady state: one graph, each iteration one write.
void steady(benchmark::State& state, Built (*shape)())
{
    Scope scope = Scope::child();
    Built g = scope.enter(shape);
    long i = 0;
    for (auto _ : state)
        g.step(i++);
    if (i > 0 && !g.check(i - 1))
        state.SkipWithError("wrong result");
    scope.dispose();
}

#define SHAPE(name)                                                                                                    \
    BENCHMARK_CAPTURE(peer, name, name)->Iterations(5)->Unit(benchmark::kMillisecond);                                 \
    BENCHMARK_CAPTURE(steady, name, name)->Name(#name)->Unit(benchmark::kMicrosecond)

SHAPE(deep);
SHAPE(broad);
SHAPE(diamond);
SHAPE(triangle);
SHAPE(mux);
SHAPE(repeated);
SHAPE(cellx);

} // namespace

BENCHMARK_MAIN();
