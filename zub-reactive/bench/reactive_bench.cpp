// Propagation shapes, each built once and then timed per write of the
// source signal(s) followed by the flush that brings every effect up to
// date. Every case checks what the effects saw, so a fast wrong answer fails.

#include <array>
#include <vector>

#include <benchmark/benchmark.h>

#include <zub_reactive/reactive.hpp>

using namespace zub_reactive;

namespace {

// Each case builds its graph in a scope of its own and disposes it afterwards.
struct Graph {
    Scope scope = Scope::child();
    ~Graph() { scope.dispose(); }
};

template <class Check>
void verify(benchmark::State& state, Check&& ok)
{
    if (!ok())
        state.SkipWithError("wrong result");
}

void deep(benchmark::State& state)
{
    Graph g;
    auto s = Signal<long>::create(0);
    long seen = -1;
    g.scope.enter([&] {
        Memo<long> last = Memo<long>::create([=] { return s.get() + 1; });
        for (int i = 1; i < 1000; ++i)
            last = Memo<long>::create([prev = last] { return prev.get() + 1; });
        Effect::create([&seen, last] { seen = last.get(); });
    });
    long n = 0;
    for (auto _ : state) {
        s.set(++n);
        flush_sync();
    }
    verify(state, [&] { return seen == n + 1000; });
}

void broad(benchmark::State& state)
{
    Graph g;
    auto s = Signal<long>::create(0);
    std::vector<long> seen(1000, -1);
    g.scope.enter([&] {
        for (int i = 0; i < 1000; ++i) {
            auto m = Memo<long>::create([=] { return s.get() + i; });
            Effect::create([&seen, m, i] { seen[i] = m.get(); });
        }
    });
    long n = 0;
    for (auto _ : state) {
        s.set(++n);
        flush_sync();
    }
    verify(state, [&] {
        for (int i = 0; i < 1000; ++i)
            if (seen[i] != n + i)
                return false;
        return true;
    });
}

void diamond(benchmark::State& state)
{
    Graph g;
    auto s = Signal<long>::create(0);
    long seen = -1;
    g.scope.enter([&] {
        std::vector<Memo<long>> sides;
        for (int i = 0; i < 5; ++i)
            sides.push_back(Memo<long>::create([=] { return s.get() + i; }));
        auto sum = Memo<long>::create([sides] {
            long total = 0;
            for (const auto& m : sides)
                total += m.get();
            return total;
        });
        Effect::create([&seen, sum] { seen = sum.get(); });
    });
    long n = 0;
    for (auto _ : state) {
        s.set(++n);
        flush_sync();
    }
    verify(state, [&] { return seen == 5 * n + 10; });
}

void triangle(benchmark::State& state)
{
    Graph g;
    auto s = Signal<long>::create(0);
    long seen = -1;
    g.scope.enter([&] {
        std::vector<Memo<long>> chain;
        chain.push_back(Memo<long>::create([=] { return s.get(); }));
        for (int i = 1; i < 10; ++i)
            chain.push_back(Memo<long>::create([=, prev = chain.back()] { return prev.get() + s.get(); }));
        Effect::create([&seen, chain] {
            long total = 0;
            for (const auto& m : chain)
                total += m.get();
            seen = total;
        });
    });
    long n = 0;
    for (auto _ : state) {
        s.set(++n);
        flush_sync();
    }
    // Memo i holds (i + 1) * n, so the effect sees n * (1 + 2 + ... + 10).
    verify(state, [&] { return seen == 55 * n; });
}

void mux(benchmark::State& state)
{
    Graph g;
    std::vector<Signal<long>> inputs;
    std::vector<long> seen(100, -1);
    g.scope.enter([&] {
        for (int i = 0; i < 100; ++i)
            inputs.push_back(Signal<long>::create(0));
        auto all = Memo<std::vector<long>>::create([inputs] {
            std::vector<long> values;
            values.reserve(inputs.size());
            for (const auto& input : inputs)
                values.push_back(input.get());
            return values;
        });
        for (int i = 0; i < 100; ++i) {
            auto pick = Memo<long>::create([all, i] { return all.with([i](const std::vector<long>& v) { return v[i]; }); });
            Effect::create([&seen, pick, i] { seen[i] = pick.get(); });
        }
    });
    long n = 0;
    for (auto _ : state) {
        ++n;
        inputs[n % 100].set(n);
        flush_sync();
    }
    verify(state, [&] {
        for (int i = 0; i < 100; ++i) {
            // The last write to input i was the largest n' <= n with n' % 100 == i.
            long expected = n >= i ? n - ((n - i) % 100) : 0;
            if (expected == 0 && i == 0)
                expected = n >= 100 ? n - n % 100 : 0;
            if (seen[i] != expected)
                return false;
        }
        return true;
    });
}

void repeated(benchmark::State& state)
{
    Graph g;
    auto s = Signal<long>::create(0);
    long seen = -1;
    g.scope.enter([&] {
        auto m = Memo<long>::create([=] {
            long total = 0;
            for (int i = 0; i < 30; ++i)
                total += s.get();
            return total;
        });
        Effect::create([&seen, m] { seen = m.get(); });
    });
    long n = 0;
    for (auto _ : state) {
        s.set(++n);
        flush_sync();
    }
    verify(state, [&] { return seen == 30 * n; });
}

void cellx(benchmark::State& state)
{
    Graph g;
    std::array<Signal<long>, 4> inputs = { Signal<long>::create(1), Signal<long>::create(2), Signal<long>::create(3),
                                           Signal<long>::create(4) };
    std::array<long, 4> seen {};
    g.scope.enter([&] {
        struct Layer {
            Memo<long> a, b, c, d;
        };
        auto first = [&](int i) { return Memo<long>::create([s = inputs[i]] { return s.get(); }); };
        Layer layer { first(0), first(1), first(2), first(3) };
        for (int i = 0; i < 1000; ++i) {
            Layer prev = layer;
            layer = Layer {
                Memo<long>::create([prev] { return prev.b.get(); }),
                Memo<long>::create([prev] { return prev.a.get() - prev.c.get(); }),
                Memo<long>::create([prev] { return prev.b.get() + prev.d.get(); }),
                Memo<long>::create([prev] { return prev.c.get(); }),
            };
        }
        Effect::create([&seen, layer] { seen = { layer.a.get(), layer.b.get(), layer.c.get(), layer.d.get() }; });
    });
    long n = 0;
    std::array<long, 4> written {};
    for (auto _ : state) {
        ++n;
        written = { n, n + 1, n + 2, n + 3 };
        batch([&] {
            for (int i = 0; i < 4; ++i)
                inputs[i].set(written[i]);
        });
    }
    verify(state, [&] {
        std::array<long, 4> v = written;
        if (n == 0)
            v = { 1, 2, 3, 4 };
        for (int i = 0; i < 1000; ++i)
            v = { v[1], v[0] - v[2], v[1] + v[3], v[2] };
        return v == seen;
    });
}

} // namespace

BENCHMARK(deep)->Unit(benchmark::kMicrosecond);
BENCHMARK(broad)->Unit(benchmark::kMicrosecond);
BENCHMARK(diamond)->Unit(benchmark::kMicrosecond);
BENCHMARK(triangle)->Unit(benchmark::kMicrosecond);
BENCHMARK(mux)->Unit(benchmark::kMicrosecond);
BENCHMARK(repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(cellx)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
