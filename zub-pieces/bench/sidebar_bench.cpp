// What one destination's new icon tint costs the reorder sidebar: the rows
// are derived again and compared, and only the changed row patches its
// image; the list is not reloaded, so the shown cells are not bound again.
// The toolkit calls per change are counted beside the time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <zub_core/testing/main_queue.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebars.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

namespace nav = zub_pieces::nav;
namespace rx = zub_reactive;
using zub_spec::testing::MockToolkit;

constexpr std::size_t SHOWN = 20; // the cells a window of the sidebar shows

// Each turn, then what it posted to the main queue, run by hand.
void settle()
{
    rx::flush_sync();
    zub_core::testing::main_queue().run_all();
    rx::flush_sync();
}

struct Bench {
    int window = 0;
    MockToolkit* kit = nullptr;
    rx::Scope scope;
    rx::Signal<std::vector<zub_geometry::Color>> tints = rx::Signal<std::vector<zub_geometry::Color>>::global({});
    std::vector<zub_spec::Handle> cells;

    explicit Bench(std::size_t rows)
    {
        (void)zub_core::testing::main_queue();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
        scope = rx::Scope::root().create_child();
        tints.set(std::vector<zub_geometry::Color>(rows, zub_geometry::Color { 0, 0, 0, 1 }));
        zub_core::tree::RNode root = zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { return t.root_node(); });
        scope.enter([&] {
            auto selection = rx::Signal<std::string>::create("0");
            auto items = nav::SelItems::make({ nav::nav_items([t = tints] {
                                                 std::vector<nav::SelItem> out;
                                                 const std::vector<zub_geometry::Color> now = t.get();
                                                 for (std::size_t i = 0; i < now.size(); ++i) {
                                                     nav::SelItem item;
                                                     item.key = std::to_string(i);
                                                     item.title = zub_pieces::sources::into_text("Destination " + item.key);
                                                     item.meta.icon = "folder";
                                                     item.meta.icon_tint = now[i];
                                                     out.push_back(std::move(item));
                                                 }
                                                 return out;
                                             }) },
                                             {});
            auto rules = nav::SidebarDrag::reorder({ [](const nav::Key&) { return true; }, [](nav::Key, nav::Key) {} });
            zub_core::build::BuildCx cx(root);
            zub_core::build::build(nav::reorder_sidebar(nav::selection_port(selection), items, rules, {}), cx);
        });
        rx::flush_sync();
        zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { t.layout_if_needed(); });
        zub_spec::ListSource* source = nullptr;
        for (const auto& call : kit->calls())
            if (call.op == "realize" && call.detail.starts_with("zub.list "))
                source = &*MockToolkit::view(*kit->view_of(call.node)).list_source;
        for (std::size_t i = 0; i < SHOWN && source; ++i) {
            cells.push_back(MockToolkit::make_view());
            source->bind(i, cells.back());
        }
        settle();
    }
    ~Bench()
    {
        scope.dispose();
        settle();
        zub_core::tree::uninstall_tree();
    }

    std::size_t calls() const { return kit->calls().size(); }
};

void BM_SidebarRetintOneRow(benchmark::State& state)
{
    Bench bench(static_cast<std::size_t>(state.range(0)));
    std::vector<zub_geometry::Color> tints = bench.tints.get_untracked();
    std::size_t calls = 0;
    std::size_t changes = 0;
    for (auto _ : state) {
        tints[3].r = tints[3].r > 0 ? 0 : 1;
        const std::size_t before = bench.calls();
        bench.tints.set(tints);
        settle();
        calls += bench.calls() - before;
        ++changes;
    }
    state.counters["toolkit_calls"] = benchmark::Counter(static_cast<double>(calls) / static_cast<double>(changes));
}
BENCHMARK(BM_SidebarRetintOneRow)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
