// The controls the backend supplies through renderers: stepper, combo box,
// colour button, date and time pickers and search field. Each reports what
// the user chose in its text form and shows the model's value without
// reporting it back.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include <zub_base/panic.hpp>
#include <zub_spec/control_props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "renderers.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using testing::pump_until;
using testing::click_center;
using testing::find_label;
using testing::widget;
using zub_geometry::Rect;
using zub_spec::NodeId;
using zub_spec::ZubDate;
using zub_spec::ZubTime;


// A spin button's own arrow ("up" or "down").
GtkWidget* arrow(GtkWidget* spin, const char* which)
{
    for (GtkWidget* c = gtk_widget_get_first_child(spin); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_BUTTON(c) && gtk_widget_has_css_class(c, which))
            return c;
    return nullptr;
}


class RendererControls : public testing::ViewWindow {
protected:
    RendererControls() : ViewWindow(500, 420) {}

    using ViewWindow::add;
    zub_spec::Handle add(std::string_view kind, const std::any& record, Rect frame) { return add(kind, record, NODE, frame); }
    std::vector<std::string> values(std::string_view name) const
    {
        std::vector<std::string> out;
        for (const auto& c : all<ev::Custom>(NODE))
            if (c.name == name)
                out.push_back(c.text);
        return out;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& t : all<ev::TextChanged>(NODE))
            out.push_back(t.text);
        return out;
    }
    // What the control reported but focus, which follows the window's own
    // activation whenever the X server gets round to it: a model's value
    // set on a control must not come back as anything else.
    std::vector<std::size_t> reported_besides_focus() const
    {
        std::vector<std::size_t> kinds;
        for (const auto& [id, e] : events)
            if (!std::holds_alternative<ev::Focus>(e.value()))
                kinds.push_back(e.value().index());
        return kinds;
    }
    void update(const zub_spec::Handle& v, std::string_view kind, std::any patch)
    {
        gtk.update(v, kind, patch, nullptr);
    }

    static constexpr NodeId NODE = NodeId::from_parts(1, 40);
};

TEST_F(RendererControls, AllSixKindsAreRegisteredAndRefuseOtherProps)
{
    for (auto kind : { props::TIME_KIND, props::SEARCH_KIND, props::DATE_KIND, props::COMBO_KIND, props::COLOR_KIND,
                       props::STEPPER_KIND }) {
        const zub_spec::Renderer* r = gtk.renderers().get(kind);
        ASSERT_TRUE(r) << kind;
        EXPECT_TRUE(r->make && r->update && r->measure) << kind;
        EXPECT_EQ(static_cast<bool>(r->release), kind != props::STEPPER_KIND) << kind;
        try {
            r->make(gtk, props::LabelProps {}, NODE);
            ADD_FAILURE() << kind << " made a view from other props";
        } catch (const zub_base::Panic& p) {
            EXPECT_EQ(p.text().rfind("zub renderer: props are not ", 0), 0u) << p.text();
        }
    }
}

TEST_F(RendererControls, StepperStepsTypesAndClamps)
{
    auto v = add(props::STEPPER_KIND, props::StepperProps { 2, 0, 5, 0.5, 1 }, { 20, 20, 160, 34 });
    settle();
    GtkWidget* spin = widget(v);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(spin)), "2.0");
    ASSERT_TRUE(click_center(arrow(spin, "up")));
    ASSERT_TRUE(pump_until([&] { return !values(ev::STEPPER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::STEPPER_VALUE), std::vector<std::string> { "2.5" });
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(spin)), "2.5");

    // Typed past the maximum and entered: the maximum.
    events.clear();
    gtk_widget_grab_focus(spin);
    testing::pump_for(50ms);
    gtk_editable_select_region(GTK_EDITABLE(spin), 0, -1);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_7 }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Return }));
    ASSERT_TRUE(pump_until([&] { return !values(ev::STEPPER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::STEPPER_VALUE).back(), "5");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(spin)), "5.0");

    events.clear();
    update(v, props::STEPPER_KIND, 1.0);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(spin)), "1.0");
    update(v, props::STEPPER_KIND, std::string("wrong"));
    testing::pump_for(50ms);
    EXPECT_TRUE(reported_besides_focus().empty());
}

TEST_F(RendererControls, ComboBoxReportsTypingAndChosenItems)
{
    auto v = add(props::COMBO_KIND, props::ComboProps { { "apple", "pear" }, "", "Fruit" }, { 20, 20, 200, 34 });
    settle();
    GtkWidget* entry = gtk_combo_box_get_child(GTK_COMBO_BOX(widget(v)));
    gtk_widget_grab_focus(entry);
    testing::pump_for(50ms);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_k }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_i }));
    ASSERT_TRUE(pump_until([&] { return texts().size() >= 2; }));
    EXPECT_EQ(texts(), (std::vector<std::string> { "k", "ki" }));

    // Choosing from the list is what the list's rows do.
    events.clear();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget(v)), 1);
    G_GNUC_END_IGNORE_DEPRECATIONS
    testing::pump_for(50ms);
    EXPECT_EQ(texts(), std::vector<std::string> { "pear" });

    events.clear();
    update(v, props::COMBO_KIND, props::ComboPatch { props::ComboPatch::Items { { "plum" } } });
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "pear") << "new items leave the text";
    update(v, props::COMBO_KIND, props::ComboPatch { props::ComboPatch::Text { "fig" } });
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "fig");
    testing::pump_for(50ms);
    EXPECT_TRUE(reported_besides_focus().empty());
    EXPECT_EQ(gtk.measure(v, props::COMBO_KIND, { 80.0, std::nullopt }).width, 120);
}

TEST_F(RendererControls, ColourButtonReportsTheChosenColourAsText)
{
    auto v = add(props::COLOR_KIND, props::ColorProps { "Tint", 0, 0, 1, 1, true }, { 20, 20, 60, 34 });
    settle();
    ASSERT_TRUE(click_center(widget(v)));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] { return (dialog = testing::shown_color_dialog()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tint");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkRGBA chosen { 1, 0.5f, 0, 0.3f };
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &chosen);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    ASSERT_TRUE(pump_until([&] { return !values(ev::COLOR_PICKER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::COLOR_PICKER_VALUE), std::vector<std::string> { "1 0.5 0 0.3" });

    // The same colour from the model changes nothing; another one shows quietly.
    events.clear();
    update(v, props::COLOR_KIND, zub_geometry::Color { 1, 0.5, 0, 0.3 });
    update(v, props::COLOR_KIND, zub_geometry::Color { 0, 1, 0, 1 });
    GdkRGBA now;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(widget(v)), &now);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(now.green, 1.0f);
    testing::pump_for(50ms);
    EXPECT_TRUE(values(ev::COLOR_PICKER_VALUE).empty());
}

TEST_F(RendererControls, DatePickerRoundTripsCalendarDatesInAnyTimeZone)
{
    // Far from UTC, where midnight UTC is another day.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    props::DateProps p;
    p.value = *ZubDate::make(2024, 2, 29);
    p.min = ZubDate::make(2024, 2, 10);
    p.style = 2; // the calendar in place
    auto v = add(props::DATE_KIND, p, { 20, 20, 320, 300 });
    settle();
    EXPECT_EQ(date_picker_value(widget(v)), ZubDate::make(2024, 2, 29));
    GtkWidget* day = find_label(date_picker_calendar(widget(v)), "15");
    ASSERT_TRUE(day);
    ASSERT_TRUE(click_center(day));
    ASSERT_TRUE(pump_until([&] { return !values(ev::DATE_PICKER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::DATE_PICKER_VALUE).back(), "2024-02-15");
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/date-picker.png"));
    // Before the minimum: the minimum.
    events.clear();
    ASSERT_TRUE(click_center(find_label(date_picker_calendar(widget(v)), "5")));
    ASSERT_TRUE(pump_until([&] { return !values(ev::DATE_PICKER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::DATE_PICKER_VALUE).back(), "2024-02-10");
    EXPECT_EQ(date_picker_value(widget(v)), ZubDate::make(2024, 2, 10));

    events.clear();
    update(v, props::DATE_KIND, *ZubDate::make(2024, 2, 10));
    update(v, props::DATE_KIND, *ZubDate::make(2025, 7, 4));
    EXPECT_EQ(date_picker_value(widget(v)), ZubDate::make(2025, 7, 4));
    testing::pump_for(50ms);
    EXPECT_TRUE(reported_besides_focus().empty());

    // The compact form names the date on a button.
    p.style = 0;
    auto compact = add(props::DATE_KIND, p, { 20, 340, 200, 34 });
    EXPECT_TRUE(GTK_IS_MENU_BUTTON(widget(compact)));
    EXPECT_EQ(date_picker_value(widget(compact)), ZubDate::make(2024, 2, 29));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(RendererControls, TimePickerReportsHoursMinutesAndSecondsWhenShown)
{
    auto v = add(props::TIME_KIND, props::TimeProps { false, 0, { 9, 5, 30 } }, { 20, 20, 200, 100 });
    settle();
    EXPECT_EQ(time_picker_value(widget(v)), (ZubTime { 9, 5, 0 })) << "no seconds without their field";
    std::vector<GtkWidget*> spins;
    for (GtkWidget* c = gtk_widget_get_first_child(widget(v)); c; c = gtk_widget_get_next_sibling(c))
        spins.push_back(c);
    ASSERT_EQ(spins.size(), 2u);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(spins[1])), "05");
    ASSERT_TRUE(click_center(arrow(spins[1], "up")));
    ASSERT_TRUE(pump_until([&] { return !values(ev::TIME_PICKER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::TIME_PICKER_VALUE), std::vector<std::string> { "09:06" });

    auto with_seconds = add(props::TIME_KIND, props::TimeProps { true, 0, { 9, 5, 0 } }, { 220, 20, 260, 100 });
    settle();
    events.clear();
    GtkWidget* seconds = gtk_widget_get_last_child(widget(with_seconds));
    ASSERT_TRUE(click_center(arrow(seconds, "up")));
    ASSERT_TRUE(pump_until([&] { return !values(ev::TIME_PICKER_VALUE).empty(); }));
    EXPECT_EQ(values(ev::TIME_PICKER_VALUE), std::vector<std::string> { "09:05:01" });

    events.clear();
    update(with_seconds, props::TIME_KIND, ZubTime { 9, 5, 1 });
    update(with_seconds, props::TIME_KIND, ZubTime { 23, 59, 59 });
    EXPECT_EQ(time_picker_value(widget(with_seconds)), (ZubTime { 23, 59, 59 }));
    update(with_seconds, props::TIME_KIND, ZubTime { 7, 5, 3 });
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(gtk_widget_get_first_child(widget(with_seconds)))), "07")
        << "the model's value shows with two digits too";
    testing::pump_for(50ms);
    std::string reported;
    for (const auto& value : values(ev::TIME_PICKER_VALUE))
        reported += " " + value;
    EXPECT_TRUE(reported_besides_focus().empty())
        << reported_besides_focus().size() << " reported after the model's values; times:" << reported;
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/time-pickers.png"));
}

TEST_F(RendererControls, SearchFieldReportsEveryKeystroke)
{
    auto v = add(props::SEARCH_KIND, props::SearchProps { "", "Search" }, { 20, 20, 200, 34 });
    settle();
    gtk_widget_grab_focus(widget(v));
    testing::pump_for(50ms);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_o }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_k }));
    ASSERT_TRUE(pump_until([&] { return texts().size() >= 2; }));
    EXPECT_EQ(texts(), (std::vector<std::string> { "o", "ok" }));
    events.clear();
    update(v, props::SEARCH_KIND, props::SearchPatch { props::SearchPatch::Text { "model" } });
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(v))), "model");
    update(v, props::SEARCH_KIND, std::string("plain"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(v))), "plain");
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace zub_toolkit_gtk
