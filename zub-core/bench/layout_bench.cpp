// Lays out a tree of about 10,000 nodes (a column of rows of columns of
// labels) from cold, and again after one label's text changed. The counters
// say how many layouts ran a measurement and how many labels the toolkit
// measured: after one change only the path to that label is measured again.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

using namespace zub_core;
using layout::Flex;
using layout::LayoutOps;
using layout::LayoutRef;
using tree::RNode;
using tree::Tree;
using zub_spec::Proposal;
using zub_spec::testing::MockToolkit;

constexpr int ROWS = 50;
constexpr int COLUMNS_PER_ROW = 4;
constexpr int LABELS_PER_COLUMN = 49;

// Counts the measurements that reached a container's layout (cache misses).
class Counted final : public layout::Layout {
public:
    Counted(LayoutRef inner, long* count) : m_inner(std::move(inner)), m_count(count) {}
    zub_geometry::Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal p) const override
    {
        ++*m_count;
        return m_inner->measure(cx, children, p);
    }
    void place(LayoutOps& cx, const std::vector<RNode>& children, zub_geometry::Rect bounds) const override
    {
        m_inner->place(cx, children, bounds);
    }
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_geometry::Size size) const override
    {
        return m_inner->baseline(cx, children, size);
    }

private:
    LayoutRef m_inner;
    long* m_count;
};

struct Scene {
    MockToolkit* kit = nullptr;
    RNode changed;
    long layout_measures = 0;
    int window = 0;
    std::size_t nodes = 0;

    void build()
    {
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        // Labels measure from the text they show: 7 points a character, 16 high.
        kit->set_measure([](const zub_spec::testing::MockView& view, Proposal) {
            return zub_geometry::Size { 7.0 * static_cast<double>(view.reading.text.value_or("").size()), 16 };
        });
        auto handle = kit->adopt(&window);
        tree::install_tree(std::make_unique<Tree>(std::move(toolkit), handle, 1280, 840));
        auto column = std::make_shared<Counted>(std::make_shared<layout::StackLayout>(4, layout::Across::Start, layout::Axis::Vertical), &layout_measures);
        auto row = std::make_shared<Counted>(std::make_shared<layout::StackLayout>(8, layout::Across::FirstBaseline, layout::Axis::Horizontal), &layout_measures);
        auto leaf = std::make_shared<layout::LeafLayout>();
        tree::with_tree([&](tree::TreeOps& t) {
            auto add = [&](RNode parent, LayoutRef l) {
                RNode n = t.create_node("zub.layout", std::any {}, std::move(l), Flex {}, false, false, {});
                t.attach(parent, n);
                return n;
            };
            RNode top = add(t.root_node(), column);
            for (int r = 0; r < ROWS; ++r) {
                RNode row_node = add(top, row);
                for (int c = 0; c < COLUMNS_PER_ROW; ++c) {
                    RNode col = add(row_node, column);
                    for (int l = 0; l < LABELS_PER_COLUMN; ++l) {
                        zub_spec::props::LabelProps props;
                        props.text = "Label " + std::to_string(r) + "." + std::to_string(c) + "." + std::to_string(l);
                        RNode label = t.create_node("zub.label", props, leaf, Flex {}, true, false, {});
                        t.attach(col, label);
                        if (r == ROWS / 2 && c == 1 && l == LABELS_PER_COLUMN / 2)
                            changed = label;
                    }
                }
            }
            nodes = static_cast<Tree&>(t).live_node_count();
        });
    }

    void layout()
    {
        tree::with_tree([](tree::TreeOps& t) { t.layout_if_needed(); });
    }

    ~Scene() { tree::uninstall_tree(); }
};

void report(benchmark::State& state, const Scene& scene, long layout_measures, std::size_t leaf_measures)
{
    state.counters["nodes"] = static_cast<double>(scene.nodes);
    state.counters["layout_measures"] = static_cast<double>(layout_measures);
    state.counters["leaf_measures"] = static_cast<double>(leaf_measures);
}

void BM_LayoutFromCold(benchmark::State& state)
{
    long layout_measures = 0;
    std::size_t leaf_measures = 0;
    std::unique_ptr<Scene> scene;
    for (auto _ : state) {
        // Building and dropping the tree are not part of the figure.
        state.PauseTiming();
        scene.reset();
        scene = std::make_unique<Scene>();
        scene->build();
        scene->kit->clear_calls();
        state.ResumeTiming();
        scene->layout();
        state.PauseTiming();
        layout_measures = scene->layout_measures;
        leaf_measures = scene->kit->count("measure");
        state.ResumeTiming();
    }
    report(state, *scene, layout_measures, leaf_measures);
    scene.reset();
}
BENCHMARK(BM_LayoutFromCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RelayoutAfterOneLabelChanged(benchmark::State& state)
{
    Scene scene;
    scene.build();
    scene.layout();
    long layout_measures = 0;
    std::size_t leaf_measures = 0;
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        longer = !longer;
        std::string text = longer ? "A much longer label text" : "Short";
        tree::with_tree([&](tree::TreeOps& t) {
            t.patch(scene.changed, zub_spec::props::LabelPatch { zub_spec::props::LabelPatch::Text { text } }, true);
        });
        scene.kit->clear_calls();
        scene.layout_measures = 0;
        state.ResumeTiming();
        scene.layout();
        state.PauseTiming();
        layout_measures = scene.layout_measures;
        leaf_measures = scene.kit->count("measure");
        state.ResumeTiming();
    }
    report(state, scene, layout_measures, leaf_measures);
}
BENCHMARK(BM_RelayoutAfterOneLabelChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
