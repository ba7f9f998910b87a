#include <gtest/gtest.h>

#include <zub_core/build/build.hpp>
#include <zub_core/modal_sheet/modal_sheet.hpp>

#include "tree_support.hpp"

namespace {

using namespace tree_support;
using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::PieceFn;
using zub_core::modal_sheet::ComposedSheet;
using zub_core::modal_sheet::SheetLayout;
namespace props = zub_spec::props;

TEST(ModalSheet, ThePanelKeepsItsLimitsAndIsCentredOnWholePoints)
{
    struct Case {
        Size area;
        bool large;
        Rect panel;
    };
    const Case cases[] = {
        { { 1280, 840 }, false, { 320, 110, 640, 620 } },
        { { 1280, 840 }, true, { 120, 40, 1040, 760 } },
        { { 500, 400 }, false, { 20, 40, 460, 320 } },
        { { 500, 400 }, true, { 20, 40, 460, 320 } },
        { { 300, 250 }, false, { 0, 0, 300, 250 } },
        { { 1001, 701 }, false, { 180, 40, 640, 620 } },
        { { 2000, 1200 }, true, { 480, 160, 1040, 880 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width << " x " << c.area.height << (c.large ? " large" : ""));
        EXPECT_EQ(SheetLayout(c.large).panel_frame(c.area), c.panel);
    }
}

class ModalSheetTree : public TreeFixture {
protected:
    // Builds a sheet with a label inside under the root and lays the window out.
    RNode present(bool large, Size window)
    {
        with([&](Tree& t) { t.set_window_size(window.width, window.height); });
        BuildCx cx(root);
        RNode sheet = zub_core::build::build(
            ComposedSheet { AnyPiece(PieceFn([this](BuildCx& inner) {
                                content = inner.leaf("zub.label", props::LabelProps { .text = "Sign in" }, {});
                                return content;
                            })),
                            large },
            cx);
        with([](Tree& t) { t.mark_layout_dirty(); });
        layout();
        return sheet;
    }
    RNode content;
};

TEST_F(ModalSheetTree, BuildsScrimUnderPanelAroundTheContent)
{
    RNode sheet = present(false, { 1280, 840 });
    std::vector<RNode> layers = native_children(sheet);
    ASSERT_EQ(layers.size(), 2u);
    RNode scrim = layers[0];
    RNode panel = layers[1];
    EXPECT_EQ(native_children(panel), std::vector<RNode> { content });

    const auto& sheet_props = std::any_cast<const props::ContainerProps&>(view_of(sheet).props);
    EXPECT_EQ(sheet_props, props::ContainerProps {}) << "no background and no style";
    const auto& scrim_props = std::any_cast<const props::ContainerProps&>(view_of(scrim).props);
    EXPECT_EQ(scrim_props.background, zub_geometry::Color::rgba(0, 0, 0, 0.32));
    EXPECT_EQ(scrim_props.surface_style, 2);
    EXPECT_FALSE(scrim_props.clip);
    const auto& panel_props = std::any_cast<const props::ContainerProps&>(view_of(panel).props);
    EXPECT_FALSE(panel_props.background.has_value());
    EXPECT_EQ(panel_props.corner_radius, 12);
    EXPECT_TRUE(panel_props.clip);
    EXPECT_EQ(panel_props.surface_style, 1);

    EXPECT_EQ(view_of(sheet).frame, (Rect { 0, 0, 1280, 840 }));
    EXPECT_EQ(view_of(scrim).frame, (Rect { 0, 0, 1280, 840 }));
    EXPECT_EQ(view_of(panel).frame, (Rect { 320, 110, 640, 620 }));
    EXPECT_EQ(view_of(content).frame, (Rect { 0, 0, 640, 620 })) << "the content fills the panel";
}

TEST_F(ModalSheetTree, ATapOnTheScrimLeavesTheSheetInPlace)
{
    RNode sheet = present(true, { 1280, 840 });
    RNode scrim = native_children(sheet)[0];
    kit->emit(scrim.id(), zub_spec::events::Tap { 5, 5 });
    zub_core::tree::pump_events();
    EXPECT_EQ(native_children(root), std::vector<RNode> { sheet });
    EXPECT_EQ(native_children(sheet).size(), 2u);
    EXPECT_EQ(view_of(native_children(sheet)[1]).frame, (Rect { 120, 40, 1040, 760 }));
}

TEST(ModalSheet, MeasuresTheProposalAloneAndNothingWhereItIsOpen)
{
    SheetLayout sheet(false);
    zub_core::modal_sheet::FillLayout fill;
    struct Ops final : LayoutOps {
        int measured = 0;
        Size measure_child(RNode, Proposal) override { return ++measured, Size { 1, 1 }; }
        void place_child(RNode, Rect) override {}
        void place_child_native(RNode, Rect) override {}
        Flex flex_of(RNode) override { return {}; }
        std::vector<RNode> children_of(RNode) override { return {}; }
        Size measure_leaf(Proposal) override { return ++measured, Size { 1, 1 }; }
        std::optional<double> baseline_of(RNode, Size) override { return std::nullopt; }
        void set_scroll_content(Size) override {}
        double scroll_bar_inset(bool) override { return 0; }
    } ops;
    std::vector<RNode> children { RNode { 7, 1 }, RNode { 8, 1 } };
    EXPECT_EQ(sheet.measure(ops, children, Proposal { 900, std::nullopt }), (Size { 900, 0 }));
    EXPECT_EQ(fill.measure(ops, children, Proposal { std::nullopt, 300 }), (Size { 0, 300 }));
    EXPECT_EQ(ops.measured, 0) << "children are not consulted";
    EXPECT_EQ(sheet.baseline(ops, children, { 900, 0 }), std::nullopt);
}

} // namespace
