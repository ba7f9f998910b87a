// What one data change costs a long list: one row changing its content, and
// one row inserted at the top. The native list is played by the benchmark:
// after each change it binds the cells it shows, as a backend does after a
// reload. The toolkit calls a change causes are counted; they follow the
// change and the shown cells, not the length of the list.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zub_core/list/list.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

using namespace zub_pieces::structure;
namespace rx = zub_reactive;
using zub_spec::testing::MockToolkit;

struct Page {
    std::uint64_t id = 0;
    std::string title;
    bool operator==(const Page&) const = default;
};

constexpr std::size_t SHOWN = 20; // the cells a window of the list shows

struct Bench {
    int window = 0;
    MockToolkit* kit = nullptr;
    rx::Scope scope;
    rx::Signal<std::vector<Page>> data = rx::Signal<std::vector<Page>>::global({});
    RNode list_node;
    std::vector<zub_spec::Handle> cells;
    std::uint64_t next_id = 0;

    explicit Bench(std::size_t rows)
    {
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
        scope = rx::Scope::root().create_child();
        std::vector<Page> pages;
        for (next_id = 0; next_id < rows; ++next_id)
            pages.push_back({ next_id, "page " + std::to_string(next_id) });
        data.set(std::move(pages));
        RNode root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        scope.enter([&] {
            BuildCx cx(root);
            list_node = list(items<Page, std::uint64_t>([d = data] { return d.get(); }, [](const Page& p) { return p.id; }),
                             [](ItemSlot<Page, std::uint64_t> slot) {
                                 return zub_pieces::leaves::label([slot] { return slot.item.get().title; });
                             })
                            .build(cx);
        });
        zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { t.layout_if_needed(); });
        for (std::size_t i = 0; i < SHOWN; ++i)
            cells.push_back(MockToolkit::make_view());
        show();
    }
    ~Bench()
    {
        scope.dispose();
        rx::flush_sync();
        zub_core::tree::uninstall_tree();
    }

    // What the native list does after a reload: binds the cells it shows.
    void show()
    {
        auto view = kit->view_of(list_node.id());
        zub_spec::ListSource& source = *MockToolkit::view(*view).list_source;
        for (std::size_t i = 0; i < cells.size(); ++i)
            source.bind(i, cells[i]);
        rx::flush_sync();
    }

    std::size_t calls() const { return kit->calls().size(); }
};

void BM_ListUpdateOneRow(benchmark::State& state)
{
    Bench bench(static_cast<std::size_t>(state.range(0)));
    std::vector<Page> pages = bench.data.get_untracked();
    std::size_t calls = 0;
    std::size_t changes = 0;
    for (auto _ : state) {
        pages[5].title = "changed " + std::to_string(changes);
        const std::size_t before = bench.calls();
        bench.data.set(pages);
        rx::flush_sync();
        bench.show();
        calls += bench.calls() - before;
        ++changes;
    }
    state.counters["toolkit_calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(changes));
}
BENCHMARK(BM_ListUpdateOneRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListInsertAtTop(benchmark::State& state)
{
    Bench bench(static_cast<std::size_t>(state.range(0)));
    std::vector<Page> pages = bench.data.get_untracked();
    std::size_t calls = 0;
    std::size_t changes = 0;
    for (auto _ : state) {
        pages.insert(pages.begin(), Page { bench.next_id, "new " + std::to_string(bench.next_id) });
        ++bench.next_id;
        const std::size_t before = bench.calls();
        bench.data.set(pages);
        rx::flush_sync();
        bench.show();
        calls += bench.calls() - before;
        ++changes;
        state.PauseTiming();
        pages.erase(pages.begin());
        bench.data.set(pages);
        rx::flush_sync();
        bench.show();
        state.ResumeTiming();
    }
    state.counters["toolkit_calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(changes));
}
BENCHMARK(BM_ListInsertAtTop)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
