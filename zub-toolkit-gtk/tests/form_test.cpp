// A form of input pieces in a real window: a section with three pickers, a
// combo box, a colour button and a toggle, their labels in one column. Each
// control reports the user's choice once when it is used through its widget,
// and the program's changes show in the widgets without a report.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <zub_pieces/colorpicker/colorpicker.hpp>
#include <zub_pieces/combobox/combobox.hpp>
#include <zub_pieces/forms/forms.hpp>
#include <zub_pieces/inputs/picker.hpp>
#include <zub_pieces/leaves/toggle.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include "engine_window.hpp"
#include "picker.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::PieceFn;
using zub_core::tree::RNode;
namespace forms = zub_pieces::forms;
namespace inputs = zub_pieces::inputs;
using Options = std::vector<std::pair<std::size_t, std::string>>;

class EngineForm : public testing::EngineWindow {
protected:
    template <class T>
    zub_reactive::Signal<T> signal(T value)
    {
        return scope.enter([&] { return zub_reactive::Signal<T>::create(std::move(value)); });
    }
    // Counts every write the user's input makes to the signal.
    template <class T>
    void count(const char* name, zub_reactive::Signal<T> s)
    {
        scope.enter([&] {
            zub_reactive::watch([s] { return s.get(); }, [this, name](const T&, const T&) { ++writes[name]; });
        });
    }
    // A control that remembers the node it was built as.
    template <class P>
    AnyPiece kept(P piece, const char* name)
    {
        return PieceFn([this, name, p = std::move(piece)](BuildCx& cx) mutable {
            RNode node = zub_core::build::build(std::move(p), cx);
            controls[name] = node;
            return node;
        });
    }
    GtkWidget* control(const char* name) { return view_of(controls.at(name)); }
    double window_x(GtkWidget* w)
    {
        graphene_point_t at;
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        if (!gtk_widget_compute_point(w, testing::widget(window), &origin, &at))
            return -1;
        return at.x;
    }
    // Lets reports come in and the turns they start run.
    void pump()
    {
        testing::pump_for(150ms);
        settle();
    }

    std::map<std::string, RNode> controls;
    std::map<std::string, int> writes;
};

TEST_F(EngineForm, EachControlReportsTheUsersChoiceOnceAndShowsTheProgramsWithoutAReport)
{
    auto size = signal<std::size_t>(0);
    auto align = signal<std::size_t>(0);
    auto mode = signal<std::size_t>(0);
    auto fruit = signal<std::string>("");
    auto fruits = signal<std::vector<std::string>>({ "apple", "pear" });
    auto hue = signal(240.0);
    auto saturation = signal(1.0);
    auto brightness = signal(1.0);
    auto alpha = signal(1.0);
    auto wrap = signal(false);

    auto form = forms::form(
        forms::form_section(
            forms::labeled("Size", kept(inputs::picker(size, Options { { 0, "Small" }, { 1, "Medium" }, { 2, "Large" } }), "menu")),
            forms::labeled("Alignment", kept(inputs::picker(align, Options { { 0, "Left" }, { 1, "Centre" }, { 2, "Right" } })
                                                 .style(inputs::PickerStyle::Segmented),
                                             "segments")),
            forms::labeled("Mode", kept(inputs::picker(mode, Options { { 0, "Fast" }, { 1, "Careful" } }).style(inputs::PickerStyle::Radio),
                                        "radio")),
            forms::labeled("Fruit", kept(zub_pieces::combobox::combo_box(fruit, fruits).placeholder("Any fruit"), "combo")),
            forms::labeled("Tint", kept(zub_pieces::colorpicker::color_well(hue, saturation, brightness, alpha).title("Tint"), "colour")),
            forms::labeled("Wrap long lines", kept(zub_pieces::leaves::toggle(wrap), "toggle")))
            .title("Inputs")
            .footer("Every choice is reported once."));
    scope.enter([&] {
        BuildCx cx(root);
        zub_core::build::build(std::move(form), cx);
    });
    settle();
    ASSERT_EQ(controls.size(), 6u);
    ASSERT_TRUE(testing::wait_for_frame(control("menu")));

    // One label column: every control starts at the same x, in the row and on screen.
    double row_x = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_frame(controls.at("menu"))->x; });
    double screen_x = window_x(control("menu"));
    for (const auto& [name, node] : controls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_frame(node)->x; }), row_x);
        // A widget's own theme margins may move what it draws by a pixel.
        EXPECT_NEAR(window_x(view_of(node)), screen_x, 1.0);
        EXPECT_TRUE(gtk_widget_get_mapped(view_of(node)));
    }
    EXPECT_GT(row_x, 12.0) << "the widest label and the gap come first";
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/form.png"));

    count("size", size);
    count("align", align);
    count("mode", mode);
    count("fruit", fruit);
    count("hue", hue);
    count("wrap", wrap);

    // The pop-up: open it and click an option.
    ASSERT_TRUE(testing::click_center(control("menu")));
    GtkWidget* row = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (row = testing::find_label(control("menu"), "Large")) != nullptr; }));
    testing::pump_for(200ms); // the popup settles before it takes a click
    ASSERT_TRUE(testing::click_center(row));
    ASSERT_TRUE(testing::pump_until([&] { return size.get_untracked() == 2; }));
    // A closing pop-up takes the next click for itself.
    ASSERT_TRUE(testing::pump_until([&] {
        GtkWidget* popup = testing::find_widget(control("menu"), GTK_TYPE_POPOVER);
        return !popup || !gtk_widget_get_mapped(popup);
    }));

    // A segment and a radio button.
    ASSERT_TRUE(testing::click_center(picker_buttons(control("segments")).at(2)));
    ASSERT_TRUE(testing::pump_until([&] { return align.get_untracked() == 2; }));
    ASSERT_TRUE(testing::click_center(picker_buttons(control("radio")).at(1)));
    ASSERT_TRUE(testing::pump_until([&] { return mode.get_untracked() == 1; }));

    // Typing into the combo box: each edit once, none written back.
    GtkWidget* entry = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    entry = gtk_combo_box_get_child(GTK_COMBO_BOX(control("combo")));
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_widget_grab_focus(entry);
    testing::pump_for(50ms);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_k }));
    ASSERT_TRUE(testing::pump_until([&] { return fruit.get_untracked() == "k"; }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_i }));
    ASSERT_TRUE(testing::pump_until([&] { return fruit.get_untracked() == "ki"; }));
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 2) << "the caret stays where typing left it";

    // The colour dialog's choice.
    ASSERT_TRUE(testing::click_center(control("colour")));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(testing::pump_until([&] { return (dialog = testing::shown_color_dialog()) != nullptr; }));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkRGBA orange { 1, 0.5f, 0, 1 };
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &orange);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    ASSERT_TRUE(testing::pump_until([&] { return hue.get_untracked() == 30; }));
    EXPECT_EQ(saturation.get_untracked(), 1);
    EXPECT_EQ(brightness.get_untracked(), 1);

    ASSERT_TRUE(testing::click_center(control("toggle")));
    ASSERT_TRUE(testing::pump_until([&] { return wrap.get_untracked(); }));

    pump();
    EXPECT_EQ(writes, (std::map<std::string, int> { { "size", 1 }, { "align", 1 }, { "mode", 1 }, { "fruit", 2 }, { "hue", 1 }, { "wrap", 1 } }))
        << "one write per choice (two keys typed), none echoed back";
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "ki");

    // The program's changes show without a report.
    writes.clear();
    size.set(0);
    align.set(1);
    mode.set(0);
    fruit.set("fig");
    hue.set(120);
    wrap.set(false);
    pump();
    std::map<std::string, int> after = writes;
    EXPECT_EQ(after, (std::map<std::string, int> { { "size", 1 }, { "align", 1 }, { "mode", 1 }, { "fruit", 1 }, { "hue", 1 }, { "wrap", 1 } }))
        << "only the program's own writes; no control reported them back";
    EXPECT_EQ(picker_reading(control("menu"))->title, std::optional<std::string>("Small"));
    EXPECT_EQ(picker_reading(control("segments"))->title, std::optional<std::string>("Centre"));
    EXPECT_EQ(picker_reading(control("radio"))->title, std::optional<std::string>("Fast"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "fig");
    GdkRGBA shown;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(control("colour")), &shown);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ((std::array { shown.red, shown.green, shown.blue }), (std::array { 0.0f, 1.0f, 0.0f }));
    EXPECT_FALSE(gtk_switch_get_active(GTK_SWITCH(control("toggle"))));
    EXPECT_EQ(hue.get_untracked(), 120) << "the colour button did not answer the program's colour";
    ASSERT_TRUE(testing::wait_for_frame(control("menu")));
    testing::pump_for(500ms); // the display shows a painted frame a little later
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/form-changed.png"));
}

} // namespace
} // namespace zub_toolkit_gtk
