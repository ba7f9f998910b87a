// Accessibility descriptions and reading back what the widgets show.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/accessible.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk {
namespace {

using zub_spec::NodeId;
using zub_spec::Role;
namespace props = zub_spec::props;

TEST(Accessibility, ReadBackShowsWhatTheWidgetsShow)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 400, 300);
    ASSERT_TRUE(root);
    auto add = [&](std::string_view kind, std::any record, zub_geometry::Rect frame) {
        auto v = gtk.realize(kind, record, NodeId::from_parts(1, 1));
        gtk.insert(root, v, 0);
        gtk.set_frame(v, frame, nullptr);
        return v;
    };
    auto label = add("zub.label", props::LabelProps { "Title" }, { 10, 20, 100, 20 });
    auto button = add("zub.button", props::ButtonProps { {}, "Go" }, { 10, 50, 80, 30 });
    auto field = add("zub.text_field", props::TextFieldProps { "hunter2", "", true }, { 10, 90, 160, 30 });
    zub_spec::InputTraits secure;
    secure.secure = true;
    gtk.set_input_traits(field, secure);
    auto toggle = add("zub.toggle", props::ToggleProps { true, true }, { 10, 130, 60, 30 });
    props::SliderProps slider_props;
    slider_props.value = 0.25;
    slider_props.min = 0;
    slider_props.max = 1;
    auto slider = add("zub.slider", slider_props, { 10, 170, 160, 30 });
    auto spinner = add("zub.progress", props::ProgressProps {}, { 200, 20, 20, 20 });
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));

    auto l = gtk.read_native(label);
    EXPECT_EQ(l.role, Role::of(Role::Kind::Heading));
    EXPECT_EQ(l.text, "Title");
    EXPECT_FALSE(l.enabled.has_value()) << "labels have no enabled state";
    ASSERT_TRUE(l.frame);
    EXPECT_NEAR(l.frame->y, 20, 0.5) << "the origin is the content's top left";
    EXPECT_TRUE(l.visible);

    auto b = gtk.read_native(button);
    EXPECT_EQ(b.role, Role::of(Role::Kind::Button));
    EXPECT_EQ(b.text, "Go");
    EXPECT_EQ(b.label, "Go");
    EXPECT_EQ(b.enabled, true);

    auto f = gtk.read_native(field);
    EXPECT_FALSE(f.text.has_value()) << "a secure field never reveals its content";

    EXPECT_EQ(gtk.read_native(toggle).checked, true);
    EXPECT_EQ(gtk.read_native(slider).number, 0.25);
    EXPECT_FALSE(gtk.read_native(spinner).number.has_value()) << "indeterminate: no number";

    // Set descriptions win; absent texts keep what was set.
    zub_spec::A11yProps a;
    a.label = "Start";
    a.identifier = "go-button";
    a.role = Role::of(Role::Kind::Tab);
    gtk.set_a11y(button, a);
    zub_spec::A11yProps later;
    later.hint = "Starts it";
    gtk.set_a11y(button, later);
    auto again = gtk.read_native(button);
    EXPECT_EQ(again.label, "Start");
    EXPECT_EQ(again.identifier, "go-button");
    EXPECT_EQ(again.role, Role::of(Role::Kind::Tab));
    EXPECT_EQ(again.text, "Go");

    gtk_widget_set_visible(testing::widget(label), FALSE);
    EXPECT_FALSE(gtk.read_native(label).visible);
}

// What assistive technology reads, as GTK's own accessibility holds it: the
// role given, where the widget's own does not already read as it, the label,
// the selected state, and a hidden drawing that takes neither focus nor clicks.
TEST(Accessibility, GtkReadsTheGivenRoleLabelAndStates)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 400, 300);
    ASSERT_TRUE(root);
    auto add = [&](std::string_view kind, std::any record) {
        auto v = gtk.realize(kind, record, NodeId::from_parts(1, 1));
        gtk.insert(root, v, 0);
        gtk.set_frame(v, { 10, 10, 40, 40 }, nullptr);
        return v;
    };
    auto image = add("zub.canvas", props::CanvasProps {});
    auto toggle = add("zub.toggle", props::ToggleProps { true, true });
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));

    struct Case {
        zub_spec::Handle view;
        Role role;
        GtkAccessibleRole reads;
        const char* why;
    };
    for (const Case& c :
         { Case { image, Role::of(Role::Kind::Button), GTK_ACCESSIBLE_ROLE_BUTTON,
                  "a drawing that closes a tab is a button" },
           Case { image, Role::of(Role::Kind::Tab), GTK_ACCESSIBLE_ROLE_TAB, "a later role replaces it" },
           Case { toggle, Role::of(Role::Kind::Toggle), GTK_ACCESSIBLE_ROLE_SWITCH,
                  "a switch reads as a toggle already" } }) {
        zub_spec::A11yProps a;
        a.role = c.role;
        a.label = "Close Tab";
        a.selected = true;
        gtk.set_a11y(c.view, a);
        GtkWidget* w = testing::widget(c.view);
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)), c.reads) << c.why;
        EXPECT_EQ(testing::accessible_label(w), "Close Tab") << c.why;
        EXPECT_EQ(testing::accessible_selected(w), true) << c.why;
    }

    // Hidden from assistive technology, a drawing only decorates: it takes
    // neither the keyboard focus nor clicks, until it is given a tap of its own.
    auto line = add("zub.canvas", props::CanvasProps {});
    EXPECT_TRUE(gtk_widget_get_focusable(testing::widget(line)));
    EXPECT_TRUE(gtk_widget_get_can_target(testing::widget(line)));
    zub_spec::A11yProps hidden;
    hidden.hidden = true;
    gtk.set_a11y(line, hidden);
    EXPECT_FALSE(gtk_widget_get_focusable(testing::widget(line)));
    EXPECT_FALSE(gtk_widget_get_can_target(testing::widget(line)));
    gtk.enable_gesture(line, NodeId::from_parts(2, 1), zub_spec::GestureKind::Tap);
    EXPECT_TRUE(gtk_widget_get_can_target(testing::widget(line)));
    gtk.set_a11y(toggle, hidden);
    EXPECT_TRUE(gtk_widget_get_can_target(testing::widget(toggle))) << "other widgets keep their clicks";
}

} // namespace
} // namespace zub_toolkit_gtk
