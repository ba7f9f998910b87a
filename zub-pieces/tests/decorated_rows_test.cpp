// Decorations around a column of repeated rows, in a launched application on
// the recording toolkit: rows that come and go later are laid out at the end
// of the turn, and every decoration, its native views and a shape drawn over
// it follow them in that same turn.

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/launch/launch.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/shapes/shape.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/testing/mock_platform.hpp>

#include "modifier_support.hpp"

using namespace modifier_support;
using zub_core::build::AnyPiece;
using zub_core::build::PieceFn;
namespace deco = zub_pieces::decorators;
namespace structure = zub_pieces::structure;

namespace {

// Each row is a 100 × 30 label padded by 8 above and below: 46 high; the
// rows' own padding adds 8, and nothing stretches the panels.
constexpr double ROW_HEIGHT = 46;
constexpr double PANEL_WIDTH = 128;

double panel_height(std::size_t rows) { return static_cast<double>(rows) * ROW_HEIGHT + 8; }

// Builds the piece and keeps the node it answers.
AnyPiece kept(AnyPiece piece, RNode& node)
{
    return AnyPiece(PieceFn([piece = std::move(piece), &node](BuildCx& cx) mutable {
        node = std::move(piece).build(cx);
        return node;
    }));
}

AnyPiece outline(RNode& node)
{
    using zub_pieces::shapes::ShapeKind;
    using zub_pieces::canvas::Reactive;
    return kept(zub_pieces::shapes::shape(ShapeKind { ShapeKind::RoundedRectangle { false, 12 } })
                    .stroke(Reactive<zub_geometry::Color>(zub_geometry::Color::rgba(0, 0, 0, 1)), Reactive<double>(1.0)),
                node);
}

// One decorated panel over the rows; `outline` is the shape over it, when it has one.
struct Panel {
    const char* what;
    std::function<AnyPiece(AnyPiece rows, RNode& outline)> decorate;
    bool outlined = false;
    RNode outer {};
    RNode column {};
    RNode outline {};
};

const zub_geometry::Color WHITE = zub_geometry::Color::rgba(1, 1, 1, 1);

std::vector<Panel> panels()
{
    std::vector<Panel> out;
    out.push_back({ "a background", [](AnyPiece rows, RNode&) { return deco::Decorated(std::move(rows)).background(WHITE).any(); } });
    out.push_back({ "an overlay-aligned outline",
                    [](AnyPiece rows, RNode& shape) {
                        return deco::Decorated(std::move(rows)).overlay_aligned(outline(shape), deco::Alignment::Center).any();
                    },
                    true });
    out.push_back({ "a maximum width", [](AnyPiece rows, RNode&) { return deco::Decorated(std::move(rows)).max_width(820).any(); } });
    out.push_back({ "all of them, as a suggestion list has them",
                    [](AnyPiece rows, RNode& shape) {
                        return deco::Decorated(std::move(rows))
                            .background(WHITE)
                            .corner_radius(12)
                            .overlay_aligned(outline(shape), deco::Alignment::Center)
                            .max_width(820)
                            .any();
                    },
                    true });
    return out;
}

Rect tree_frame(RNode node)
{
    return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node).value_or(Rect {}); });
}

MockView* view_of(RNode node)
{
    auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
    return handle ? &MockToolkit::view(*handle) : nullptr;
}

// The native views from the panel's outer node down to, not including, its column.
std::vector<RNode> native_layers(RNode outer, RNode column)
{
    std::vector<RNode> layers;
    for (RNode at = outer; at != column;) {
        auto [handle, children] = zub_core::tree::with_tree([&](TreeOps& t) {
            auto& tree = static_cast<Tree&>(t);
            const auto* data = tree.node(at);
            return std::pair { data && data->handle, data ? data->children : std::vector<RNode> {} };
        });
        if (handle)
            layers.push_back(at);
        if (children.empty())
            break;
        at = children.front();
    }
    return layers;
}

} // namespace

TEST(DecoratedRows, EveryDecorationGrowsAndShrinksWithRowsThatComeLater)
{
    // The tests' main queue takes what the launch posts; this test runs its turns by hand.
    pieces_support::main_queue();
    zub_base::testing::on_fresh_thread([] {
        zub_core::lifecycle::detail::reset_exited_for_tests();
        zub_spec::testing::MockPlatform platform;
        auto toolkit = std::make_unique<MockToolkit>();
        // Labels measure as their "W×H" text says; a canvas takes what it is offered.
        toolkit->set_measure([](const MockView& view, Proposal proposal) {
            if (view.kind == "zub.canvas")
                return Size { proposal.width.value_or(0), proposal.height.value_or(0) };
            double w = 0, h = 0;
            if (const auto* label = view.props_as<zub_spec::props::LabelProps>())
                std::sscanf(label->text.c_str(), "%lfx%lf", &w, &h);
            return Size { w, h };
        });
        std::optional<zub_reactive::Signal<std::vector<std::string>>> data;
        std::vector<Panel> shown = panels();
        zub_spec::WindowOptions options;
        options.width = 800;
        options.height = 600;
        zub_core::launch_with(zub_core::Backend { std::move(toolkit), &platform, "mock", "mock" }, options, [&] {
            data = zub_reactive::Signal<std::vector<std::string>>::create({ "a", "b", "c" });
            std::vector<AnyPiece> row_of_panels;
            for (Panel& panel : shown) {
                auto each = structure::each(structure::items([d = *data] { return d.get(); }, [](const std::string& s) { return s; }),
                                            [](const structure::ItemSlot<std::string, std::string>&) {
                                                return Tile("100x30").padding(zub_geometry::Insets { 8, 14, 8, 14 });
                                            });
                AnyPiece column = kept(zub_pieces::containers::column(std::move(each)).spacing(0), panel.column);
                AnyPiece rows = deco::Decorated(std::move(column)).padding(zub_geometry::Insets { 4, 0, 4, 0 }).any();
                row_of_panels.push_back(kept(panel.decorate(std::move(rows), panel.outline), panel.outer));
            }
            return AnyPiece(PieceFn([panels = std::move(row_of_panels)](BuildCx& cx) mutable {
                RNode node = cx.native("zub.container", zub_spec::props::ContainerProps {},
                                       std::make_shared<zub_core::layout::StackLayout>(10, zub_core::layout::Across::Start,
                                                                                       zub_core::layout::Axis::Horizontal), Flex {}, false);
                BuildCx inner(node);
                zub_core::build::build_each(std::move(panels), inner);
                return node;
            }));
        });
        ASSERT_TRUE(data);
        // Taken now: asking the tree later would deliver a size report left waiting.
        std::vector<MockView*> outlines;
        for (Panel& panel : shown)
            outlines.push_back(panel.outlined ? view_of(panel.outline) : nullptr);

        struct Step {
            std::vector<std::string> rows;
            const char* why;
        };
        for (const Step& step : { Step { { "a", "b", "c" }, "the first layout" },
                                  Step { { "a", "b", "c", "d", "e" }, "two rows arrive" },
                                  Step { { "e", "a" }, "three rows go and one moves" } }) {
            SCOPED_TRACE(step.why);
            data->set(step.rows);
            // The flush the run loop runs after the write; the layout comes at its end.
            zub_reactive::flush_sync();
            const double height = panel_height(step.rows.size());
            // What the outlines were drawn for is read first, without the tree.
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (!shown[i].outlined)
                    continue;
                SCOPED_TRACE(shown[i].what);
                const MockView* shape = outlines[i];
                ASSERT_NE(shape, nullptr);
                EXPECT_EQ(shape->canvas_size.height, height) << "the outline is drawn around every row";
                EXPECT_EQ(shape->canvas_size.width, PANEL_WIDTH);
            }
            for (Panel& panel : shown) {
                SCOPED_TRACE(panel.what);
                EXPECT_EQ(tree_frame(panel.outer).height, height);
                EXPECT_EQ(tree_frame(panel.outer).width, PANEL_WIDTH);
                EXPECT_EQ(tree_frame(panel.column).height, height - 8);
                for (RNode layer : native_layers(panel.outer, panel.column)) {
                    MockView* view = view_of(layer);
                    ASSERT_NE(view, nullptr);
                    EXPECT_EQ(view->frame.height, height) << "the toolkit was told the layer's new height";
                }
            }
        }
        zub_core::tree::uninstall_tree();
    });
    // Jobs the launch posted belong to the thread that is gone.
    pieces_support::main_queue().clear();
}
