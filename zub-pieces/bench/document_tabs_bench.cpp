// What a window of many document tabs costs to build: the selector builds
// every tab's page at once, as a restored session of lazy tabs does, and the
// window is laid out after. The pages are small, so what grows with their
// number is the selector's own work; the toolkit calls are counted beside.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <zub_core/testing/main_queue.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/tabs/document_tabs.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

namespace tabs = zub_pieces::tabs;
namespace rx = zub_reactive;
using zub_spec::testing::MockToolkit;

// Each turn, then what it posted to the main queue, run by hand.
void settle()
{
    rx::flush_sync();
    zub_core::testing::main_queue().run_all();
    rx::flush_sync();
}

void BM_DocumentTabsBuildEveryPage(benchmark::State& state)
{
    (void)zub_core::testing::main_queue();
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> ids;
    for (std::size_t i = 1; i <= count; ++i)
        ids.push_back(std::to_string(i));
    std::size_t calls = 0;
    std::size_t builds = 0;
    int window = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto toolkit = std::make_unique<MockToolkit>();
        MockToolkit* kit = toolkit.get();
        kit->set_capability(zub_spec::Cap::WindowTabbing, zub_spec::Support::Unsupported);
        zub_spec::Handle root_view = kit->adopt(&window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 1024, 768));
        rx::Scope scope = rx::Scope::root().create_child();
        zub_core::tree::RNode root
            = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        auto set = scope.enter([&] {
            auto made = tabs::TextTabs::create();
            made.tabs.set(ids);
            made.selected.set(ids.front());
            return made;
        });
        const std::size_t before = kit->calls().size();
        state.ResumeTiming();

        scope.enter([&] {
            zub_core::build::BuildCx cx(root);
            zub_core::build::build(tabs::document_tabs(
                                       set, "New Tab", "Close", [](const std::string& id) { return "Tab " + id; },
                                       [](const std::string& id) { return zub_pieces::leaves::label("Page " + id); }),
                                   cx);
        });
        zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) {
            t.mark_layout_dirty();
            t.layout_if_needed();
        });
        settle();

        state.PauseTiming();
        calls += kit->calls().size() - before;
        ++builds;
        scope.dispose();
        settle();
        zub_core::tree::uninstall_tree();
        state.ResumeTiming();
    }
    state.counters["toolkit_calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(builds));
}
BENCHMARK(BM_DocumentTabsBuildEveryPage)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
