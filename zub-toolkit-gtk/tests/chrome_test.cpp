// Title-bar styles of windows, and drag regions that move the window.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_spec/shell.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "chrome.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_spec::TitleBarStyle;
using zub_spec::WindowSetting;

GtkWindow* window_of(const zub_spec::Handle& root)
{
    return GTK_WINDOW(gtk_widget_get_ancestor(testing::widget(root), GTK_TYPE_WINDOW));
}

TEST(WindowChrome, StandardFramelessAndOverlaidTitleBars)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 400, 300);
    ASSERT_TRUE(root);
    GtkWindow* window = window_of(root);
    GtkWidget* overlay = gtk_widget_get_parent(testing::widget(root));

    // A standard window shows its title bar even without toolbar items.
    EXPECT_TRUE(gtk_window_get_decorated(window));
    EXPECT_TRUE(gtk_widget_get_visible(gtk_window_get_titlebar(window)));
    EXPECT_FALSE(testing::find_widget(overlay, GTK_TYPE_WINDOW_CONTROLS));

    // Full-size content: the own header over the content, its height the top safe area.
    gtk.apply_window(root, WindowSetting { WindowSetting::Chrome { TitleBarStyle::FullSize } });
    EXPECT_FALSE(gtk_widget_get_visible(gtk_window_get_titlebar(window)));
    GtkWidget* handle = testing::find_widget(overlay, GTK_TYPE_WINDOW_HANDLE);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(testing::find_widget(handle, GTK_TYPE_WINDOW_CONTROLS));
    int height = 0;
    gtk_widget_measure(handle, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
    EXPECT_GT(height, 0);
    EXPECT_EQ(zub_core::ambient::initial_safe_area(), (zub_geometry::Insets { static_cast<double>(height), 0, 0, 0 }));
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));
    graphene_rect_t content;
    ASSERT_TRUE(gtk_widget_compute_bounds(testing::widget(root), GTK_WIDGET(window), &content));
    graphene_rect_t header;
    ASSERT_TRUE(gtk_widget_compute_bounds(handle, GTK_WIDGET(window), &header));
    EXPECT_FLOAT_EQ(header.origin.y, content.origin.y) << "the header lies over the content's top";

    // Frameless: no frame and no header; back to standard brings the title bar back.
    gtk.apply_window(root, WindowSetting { WindowSetting::Chrome { TitleBarStyle::Frameless } });
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_FALSE(testing::find_widget(overlay, GTK_TYPE_WINDOW_HANDLE));
    EXPECT_FALSE(gtk_widget_get_visible(gtk_window_get_titlebar(window)));
    EXPECT_EQ(zub_core::ambient::initial_safe_area(), zub_geometry::Insets {}) << "the inset went back to none";
    gtk.apply_window(root, WindowSetting { WindowSetting::Chrome { TitleBarStyle::Standard } });
    EXPECT_TRUE(gtk_window_get_decorated(window));
    EXPECT_TRUE(gtk_widget_get_visible(gtk_window_get_titlebar(window)));
}

// The shadow and the backdrop as GTK draws them: a material is the theme's
// flat colour for it behind the content, a clear window needs a compositor
// (Xvfb has none), and the shadow follows the option.
TEST(WindowChrome, ShadowAndBackdropAsFarAsGtkDrawsThem)
{
    Gtk gtk;
    using zub_spec::Backdrop;
    struct Case {
        const char* what;
        bool shadow;
        Backdrop backdrop;
    };
    const Case cases[] = {
        { "plain", true, Backdrop::None },
        { "window material", true, Backdrop::Window },
        { "sidebar material", false, Backdrop::Sidebar },
        { "popover material", true, Backdrop::Popover },
        { "clear", false, Backdrop::Clear },
    };
    std::vector<std::array<int, 3>> drawn;
    for (const auto& c : cases) {
        zub_spec::WindowOptions options;
        options.width = 200;
        options.height = 150;
        options.shadow = c.shadow;
        options.backdrop = c.backdrop;
        auto root = gtk.open_window(zub_spec::NodeId::from_parts(1, 950), options, false);
        ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(testing::widget(root)); })) << c.what;
        ASSERT_TRUE(testing::wait_for_frame(testing::widget(root))) << c.what;
        testing::pump_for(std::chrono::milliseconds(100));
        GtkWindow* window = window_of(root);
        EXPECT_EQ(gtk_widget_has_css_class(GTK_WIDGET(window), "zub-no-shadow"), !c.shadow) << c.what;
        auto at = testing::screen_point(testing::widget(root), 100, 75);
        auto screen = testing::read_screen();
        ASSERT_TRUE(at && screen) << c.what;
        drawn.push_back(screen->at((*at)[0], (*at)[1]));
        if (c.backdrop == Backdrop::Sidebar) {
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/window-sidebar-backdrop.png"));
        }
        gtk.close_window(root);
        ASSERT_TRUE(testing::pump_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(window)); })) << c.what;
    }
    EXPECT_EQ(drawn[1], drawn[0]) << "the window material is the window's own colour";
    EXPECT_NE(drawn[2], drawn[0]) << "the sidebar material is darker";
    EXPECT_LT(drawn[2][0] + drawn[2][1] + drawn[2][2], drawn[0][0] + drawn[0][1] + drawn[0][2]);
    EXPECT_NE(drawn[3], drawn[0]) << "the popover material is the view colour";
    EXPECT_EQ(drawn[4], drawn[0]) << "no compositor: a clear window stays opaque";
}

TEST(WindowChrome, PressesInADragRegionMoveTheWindowUnlessAControlTakesThem)
{
    Gtk gtk; // initialises GTK
    GtkWidget* region = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    g_object_ref_sink(region);
    GtkWidget* plain = gtk_label_new("title");
    GtkWidget* selectable = gtk_label_new("selectable");
    gtk_label_set_selectable(GTK_LABEL(selectable), TRUE);
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* button = gtk_button_new_with_label("go");
    for (GtkWidget* w : { plain, selectable, entry, button })
        gtk_box_append(GTK_BOX(region), w);
    GtkWidget* outside = gtk_label_new("elsewhere");
    g_object_ref_sink(outside);

    struct Case {
        GtkWidget* picked;
        int presses;
        RegionPress want;
        const char* what;
    };
    GtkWidget* entry_text = gtk_editable_get_delegate(GTK_EDITABLE(entry)) ? GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(entry))) : entry;
    GtkWidget* button_label = gtk_button_get_child(GTK_BUTTON(button));
    for (const auto& c : std::vector<Case> {
             { region, 1, RegionPress::Drag, "the region itself" },
             { plain, 1, RegionPress::Drag, "a plain label" },
             { plain, 2, RegionPress::DoubleClick, "a double click" },
             { selectable, 1, RegionPress::Pass, "selectable text" },
             { entry_text, 1, RegionPress::Pass, "a text field" },
             { button_label, 1, RegionPress::Pass, "inside a button" },
             { outside, 1, RegionPress::Pass, "not in the region" },
             { nullptr, 1, RegionPress::Pass, "nothing under the pointer" },
         })
        EXPECT_EQ(region_press(c.picked, region, c.presses), c.want) << c.what;
    g_object_unref(outside);
    g_object_unref(region);
}

TEST(WindowChrome, MarkingARegionTwiceKeepsOneGestureAndUnmarkingStopsIt)
{
    zub_base::log::set_max_level(zub_base::log::LevelFilter::Debug);
    std::vector<std::string> lines;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) { lines.emplace_back(r.message); });
    auto drags = [&] {
        int n = 0;
        for (const auto& l : lines)
            n += l == "gtk: window drag from a drag region" ? 1 : 0;
        return n;
    };

    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 300, 200);
    ASSERT_TRUE(root);
    auto strip = gtk.realize("zub.container", zub_spec::props::ContainerProps {}, zub_spec::NodeId::from_parts(1, 2));
    gtk.insert(root, strip, 0);
    gtk.set_frame(strip, { 0, 0, 300, 40 }, nullptr);
    auto field = gtk.realize("zub.text_field", zub_spec::props::TextFieldProps { "", "", true }, zub_spec::NodeId::from_parts(1, 3));
    gtk.insert(strip, field, 0);
    gtk.set_frame(field, { 200, 4, 90, 32 }, nullptr);
    auto controllers = [](GtkWidget* w) {
        auto list = zub_base::adopt_object(gtk_widget_observe_controllers(w));
        return g_list_model_get_n_items(list.get());
    };
    guint before = controllers(testing::widget(strip));
    guint field_before = controllers(testing::widget(field));
    gtk.set_drag_region(strip, true);
    gtk.set_drag_region(strip, true);
    gtk.set_drag_region(field, false); // never marked: nothing changes
    EXPECT_EQ(controllers(testing::widget(strip)), before + 1);
    EXPECT_EQ(controllers(testing::widget(field)), field_before);
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));

    // A press on the strip drags; one on the field edits it.
    ASSERT_TRUE(testing::click(testing::widget(strip), 40, 20));
    EXPECT_TRUE(testing::pump_until([&] { return drags() == 1; }));
    ASSERT_TRUE(testing::click(testing::widget(field), 20, 16));
    EXPECT_TRUE(testing::pump_until([&] { return gtk_widget_has_focus(GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(testing::widget(field))))); }));
    EXPECT_EQ(drags(), 1);

    gtk.set_drag_region(strip, false);
    ASSERT_TRUE(testing::click(testing::widget(strip), 40, 20));
    testing::pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(drags(), 1) << "an unmarked view no longer drags";
    zub_base::log::set_max_level(zub_base::log::LevelFilter::Info);
}

} // namespace
} // namespace zub_toolkit_gtk
