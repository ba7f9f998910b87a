// Split views and inspector panes in a window: the divider keeps its
// fraction when the split is resized, user moves are reported as fractions
// within the minimums, patches move it quietly, and pane children land in
// the pane their flag names.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>

#include <zub_base/g_object.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/shell.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "internal.hpp"
#include "split.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using testing::pump_until;
using testing::widget;
using zub_geometry::Rect;
using zub_spec::NodeId;

class Splits : public testing::ViewWindow {
protected:
    Splits() : ViewWindow(600, 400) {}

    // A split filling the window, with a coloured page in each pane.
    zub_spec::Handle split_of(props::SplitProps p)
    {
        auto split = gtk.realize("zub.split", p, SPLIT);
        gtk.insert(root, split, 0);
        gtk.set_frame(split, { 0, 0, 600, 400 }, nullptr);
        first = gtk.realize("zub.split_pane", props::SplitPaneProps { false }, FIRST);
        second = gtk.realize("zub.split_pane", props::SplitPaneProps { true }, SECOND);
        // Inserted second first: the flag, not the order, picks the pane.
        gtk.insert(split, second, 0);
        gtk.insert(split, first, 1);
        detail::set_surface(widget(first), zub_geometry::Color { 0.85, 0.2, 0.2, 1 }, true, 0);
        detail::set_surface(widget(second), zub_geometry::Color { 0.2, 0.3, 0.85, 1 }, true, 0);
        return split;
    }

    static int position(const zub_spec::Handle& split) { return gtk_paned_get_position(GTK_PANED(widget(split))); }
    static int usable(const zub_spec::Handle& split) { return split_usable(widget(split)); }
    // The divider stands where the fraction says (GTK places whole pixels).
    static bool at_fraction(const zub_spec::Handle& split, double f)
    {
        int u = usable(split);
        return u > 0 && std::abs(position(split) - u * f) <= 0.5 + 1e-9;
    }
    std::vector<ev::ValueChanged> reports() const { return all<ev::ValueChanged>(SPLIT); }

    static constexpr NodeId SPLIT = NodeId::from_parts(1, 10);
    static constexpr NodeId FIRST = NodeId::from_parts(1, 11);
    static constexpr NodeId SECOND = NodeId::from_parts(1, 12);

    zub_spec::Handle first;
    zub_spec::Handle second;
};

TEST_F(Splits, FirstPlacementPutsTheDividerAtTheFractionWithoutAReport)
{
    auto split = split_of({ 0.25, 80, props::SplitAxis::SideBySide });
    ASSERT_TRUE(pump_until([&] { return at_fraction(split, 0.25) && split_reading(widget(split))->initialized; }))
        << position(split) << " of " << usable(split);
    testing::pump_for(100ms);
    EXPECT_TRUE(at_fraction(split, 0.25));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(gtk_widget_get_parent(widget(first)), split_reading(widget(split))->first);
    EXPECT_EQ(gtk_widget_get_parent(widget(second)), split_reading(widget(split))->second);
    // Each pane's page reports the size it is shown at.
    ASSERT_TRUE(pump_until([&] {
        auto a = all<ev::Resized>(FIRST);
        auto b = all<ev::Resized>(SECOND);
        return !a.empty() && !b.empty() && a.back().width == position(split)
            && a.back().width + b.back().width == usable(split) && a.back().height == 400;
    }));
}

TEST_F(Splits, TheFractionSurvivesResizingTheWindow)
{
    auto split = split_of({ 0.3, 80, props::SplitAxis::SideBySide });
    ASSERT_TRUE(pump_until([&] { return at_fraction(split, 0.3); }));
    for (auto [w, h] : { std::pair { 900, 500 }, std::pair { 420, 300 }, std::pair { 777, 400 } }) {
        gtk.apply_window(root, zub_spec::WindowSetting { zub_spec::WindowSetting::PlaceFrame {
                                   std::nullopt, zub_spec::WindowSize { double(w), double(h) } } });
        gtk.set_frame(split, { 0, 0, double(w), double(h) }, nullptr);
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_width(widget(split)) == w && at_fraction(split, 0.3); }))
            << w << ": " << position(split) << " of " << usable(split);
        testing::pump_for(100ms);
        EXPECT_TRUE(at_fraction(split, 0.3)) << w;
        EXPECT_NEAR(split_reading(widget(split))->fraction, 0.3, 1e-12);
    }
    EXPECT_TRUE(reports().empty()) << "a resize is no user move";
    ASSERT_TRUE(testing::wait_for_frame(widget(split)));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/split-resized.png"));
}

TEST_F(Splits, DraggingTheDividerReportsTheNewFractionWithinTheMinimums)
{
    auto split = split_of({ 0.5, 80, props::SplitAxis::SideBySide });
    ASSERT_TRUE(pump_until([&] { return at_fraction(split, 0.5); }));
    testing::pump_for(100ms);
    double u = usable(split);
    double handle = position(split) + 0.5;
    ASSERT_TRUE(testing::drag(widget(split), { handle, 200 }, { 150, 200 }, 10));
    // GTK's own drag moves the divider by the pointer's way less its threshold.
    ASSERT_TRUE(pump_until([&] { return !reports().empty() && std::abs(position(split) - 150) <= 10; }))
        << position(split);
    testing::pump_for(100ms);
    EXPECT_NEAR(reports().back().value, position(split) / u, 1e-9);
    EXPECT_NEAR(split_reading(widget(split))->fraction, reports().back().value, 1e-12);

    // Past the minimum the first pane stops at 80 points.
    events.clear();
    ASSERT_TRUE(testing::drag(widget(split), { position(split) + 0.5, 200 }, { 20, 200 }, 10));
    ASSERT_TRUE(pump_until([&] { return !reports().empty() && position(split) == 80; })) << position(split);
    testing::pump_for(100ms);
    EXPECT_EQ(position(split), 80);
    EXPECT_NEAR(reports().back().value, 80 / u, 1e-9);
}

TEST_F(Splits, PatchesMoveTheDividerQuietly)
{
    auto split = split_of({ 0.5, 80, props::SplitAxis::SideBySide });
    ASSERT_TRUE(pump_until([&] { return at_fraction(split, 0.5); }));
    gtk.update(split, "zub.split", props::SplitPatch { props::SplitPatch::Fraction { 1.7 } }, nullptr);
    EXPECT_EQ(split_reading(widget(split))->fraction, 1.0);
    ASSERT_TRUE(pump_until([&] { return position(split) == usable(split); }));
    gtk.update(split, "zub.split", props::SplitPatch { props::SplitPatch::Fraction { std::nan("") } }, nullptr);
    ASSERT_TRUE(pump_until([&] { return at_fraction(split, 0.5); }));

    gtk.update(split, "zub.split", props::SplitPatch { props::SplitPatch::Axis { props::SplitAxis::Stacked } },
               nullptr);
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(widget(split))), GTK_ORIENTATION_VERTICAL);
    ASSERT_TRUE(pump_until([&] { return usable(split) < 400 && at_fraction(split, 0.5); }))
        << position(split) << " of " << usable(split);
    // A patch of another type, and a pane flag record on the host, change nothing.
    gtk.update(split, "zub.split", props::InspectorPatch { true }, nullptr);
    testing::pump_for(100ms);
    EXPECT_TRUE(at_fraction(split, 0.5));
    EXPECT_TRUE(reports().empty());
}

TEST_F(Splits, InspectorPaneWaitsInItsCollapsedColumnUntilShown)
{
    constexpr NodeId INSPECTOR = NodeId::from_parts(1, 20);
    auto inspector = gtk.realize("zub.inspector", props::InspectorProps { 220, false, false }, INSPECTOR);
    gtk.insert(root, inspector, 0);
    gtk.set_frame(inspector, { 0, 0, 600, 400 }, nullptr);
    auto content = gtk.realize("zub.inspector_pane", props::InspectorPaneProps { false }, NodeId::from_parts(1, 21));
    auto pane = gtk.realize("zub.inspector_pane", props::InspectorPaneProps { true }, NodeId::from_parts(1, 22));
    gtk.insert(inspector, pane, 0);
    gtk.insert(inspector, content, 1);
    auto reading = inspector_reading(widget(inspector));
    ASSERT_TRUE(reading);
    EXPECT_EQ(gtk_widget_get_parent(widget(pane)), reading->inspector);
    EXPECT_EQ(gtk_widget_get_parent(widget(content)), reading->content);
    EXPECT_FALSE(reading->shown);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_width(widget(content)) == 600; }));
    EXPECT_FALSE(gtk_widget_get_mapped(widget(pane)));

    gtk.update(inspector, "zub.inspector", props::InspectorPatch { true }, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(pane)) && gtk_widget_get_width(widget(pane)) == 220; }))
        << gtk_widget_get_width(widget(pane));
    // The column keeps its width when the window grows.
    gtk.apply_window(root, zub_spec::WindowSetting { zub_spec::WindowSetting::PlaceFrame {
                               std::nullopt, zub_spec::WindowSize { 800, 400 } } });
    gtk.set_frame(inspector, { 0, 0, 800, 400 }, nullptr);
    ASSERT_TRUE(pump_until([&] {
        return gtk_widget_get_width(widget(inspector)) == 800 && gtk_widget_get_width(widget(pane)) == 220;
    })) << gtk_widget_get_width(widget(pane));
    ASSERT_TRUE(testing::wait_for_frame(widget(inspector)));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/inspector-shown.png"));

    gtk.update(inspector, "zub.inspector", props::InspectorPatch { false }, nullptr);
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(widget(pane)); }));
    EXPECT_EQ(gtk_widget_get_parent(widget(pane)), reading->inspector);
}

TEST_F(Splits, ReleasingAHostLeavesNoRecord)
{
    auto split = split_of({ 0.5, 80, props::SplitAxis::SideBySide });
    auto held = zub_base::GObjectRef<GtkWidget>::ref(widget(split));
    GtkWidget* w = held.get();
    gtk.release(first);
    gtk.release(second);
    gtk.release(split);
    EXPECT_FALSE(split_reading(w));
    // Later patches and inserts find no record.
    gtk.update(split, "zub.split", props::SplitPatch { props::SplitPatch::Fraction { 0.1 } }, nullptr);
    auto stray = zub_base::adopt_object(GTK_WIDGET(g_object_ref_sink(gtk_label_new("x"))));
    EXPECT_FALSE(split_insert(w, stray.get()));
}

} // namespace
} // namespace zub_toolkit_gtk
