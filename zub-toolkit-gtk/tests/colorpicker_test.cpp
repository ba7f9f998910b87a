// The colour picker's composed pieces in a real window: the hue strip, the
// shade field and the preset chips draw, and clicks on them set the colour.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <zub_pieces/colorpicker/colorpicker.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_reactive/signal.hpp>

#include "engine_window.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_core::tree::RNode;
namespace picker = zub_pieces::colorpicker;

class EngineColorPieces : public testing::EngineWindow {
protected:
    picker::Channel channel(double value)
    {
        return scope.enter([value] { return picker::Channel::create(value); });
    }
    // The widget of the canvas at or under the node.
    GtkWidget* canvas_of(RNode node)
    {
        auto [kind, children] = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) {
            auto& tree = static_cast<zub_core::tree::Tree&>(t);
            return std::pair(std::string(t.node_kind(node).value_or("")), tree.node(node)->children);
        });
        if (kind == "zub.canvas")
            return view_of(node);
        for (RNode child : children)
            if (GtkWidget* found = canvas_of(child))
                return found;
        return nullptr;
    }
};

TEST_F(EngineColorPieces, ClicksOnTheStripFieldAndChipsSetTheColour)
{
    auto hue = channel(0);
    auto saturation = channel(0.5);
    auto brightness = channel(0.5);
    auto alpha = channel(1);
    RNode column = scope.enter([&] {
        zub_core::build::BuildCx cx(root);
        return zub_core::build::build(
            zub_pieces::containers::column(picker::hue_strip(hue), picker::shade_field(hue, saturation, brightness),
                                           picker::preset_row(picker::default_presets(), hue, saturation, brightness, alpha, false))
                .spacing(12),
            cx);
    });
    settle();
    GtkWidget* pieces = view_of(column);
    ASSERT_TRUE(pieces);
    ASSERT_TRUE(testing::wait_for_frame(pieces));

    auto children = [](RNode n) {
        return zub_core::tree::with_tree(
            [&](zub_core::tree::TreeOps& t) { return static_cast<zub_core::tree::Tree&>(t).node(n)->children; });
    };
    std::vector<RNode> parts = children(column);
    ASSERT_EQ(parts.size(), 3u);
    GtkWidget* strip = canvas_of(parts[0]);
    GtkWidget* field = canvas_of(parts[1]);
    ASSERT_TRUE(strip && field);
    EXPECT_EQ(gtk_widget_get_width(strip), 264);
    EXPECT_EQ(gtk_widget_get_height(field), 160);

    ASSERT_TRUE(testing::click(strip, 132, 10));
    ASSERT_TRUE(testing::pump_until([&] { return hue.get_untracked() == 180; })) << hue.get_untracked();
    ASSERT_TRUE(testing::click(field, 264 * 0.75, 160 * 0.25));
    // Pointer positions arrive as floats.
    auto near = [](double a, double b) { return std::abs(a - b) < 1e-3; };
    ASSERT_TRUE(testing::pump_until([&] { return near(saturation.get_untracked(), 0.75) && near(brightness.get_untracked(), 0.75); }))
        << saturation.get_untracked() << " " << brightness.get_untracked();
    settle();
    ASSERT_TRUE(testing::wait_for_frame(pieces));
    testing::pump_for(std::chrono::milliseconds(500)); // the display shows a painted frame a little later
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/color-pieces.png"));

    // The ninth preset, 240°.
    std::vector<RNode> chips = children(parts[2]);
    while (chips.size() == 1) // through the row's wrappers
        chips = children(chips[0]);
    ASSERT_EQ(chips.size(), 15u);
    GtkWidget* blue = canvas_of(chips[8]);
    ASSERT_TRUE(blue);
    ASSERT_TRUE(testing::click_center(blue));
    ASSERT_TRUE(testing::pump_until([&] { return near(hue.get_untracked(), 240); })) << hue.get_untracked();
    EXPECT_TRUE(near(saturation.get_untracked(), 0.78));
    EXPECT_TRUE(near(brightness.get_untracked(), 0.92));
    EXPECT_EQ(alpha.get_untracked(), 1) << "the row was built without alpha";
}

} // namespace
} // namespace zub_toolkit_gtk
