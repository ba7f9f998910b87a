// Pickers of one option in their three forms, and the text area: the
// user's choice or text comes back as events and reads back from the
// widget, the model's patches change the widget without an event.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "picker.hpp"
#include "textarea.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using props::PickerPresentation;
using testing::pump_until;
using testing::click_center;
using testing::find_label;
using testing::widget;
using zub_geometry::Rect;
using zub_spec::NodeId;



class Inputs : public testing::ViewWindow {
protected:
    Inputs() : ViewWindow(500, 400) {}

    using ViewWindow::add;
    zub_spec::Handle add(std::string_view kind, const std::any& record, Rect frame) { return add(kind, record, NODE, frame); }
    zub_spec::Handle picker(PickerPresentation style, std::vector<std::string> titles, std::size_t selected,
                            std::vector<std::size_t> separators = {})
    {
        props::PickerProps p;
        p.titles = std::move(titles);
        p.selected = selected;
        p.presentation = style;
        p.separators = std::move(separators);
        return add("zub.picker", p, { 20, 20, 300, 120 });
    }
    std::optional<std::string> shown(const zub_spec::Handle& v) { return gtk.read_native(v).text; }
    std::vector<std::size_t> choices() const
    {
        std::vector<std::size_t> out;
        for (const auto& s : all<ev::Selected>(NODE))
            out.push_back(s.index);
        return out;
    }

    static constexpr NodeId NODE = NodeId::from_parts(1, 30);
};

TEST_F(Inputs, EachPickerFormRoundTripsTheChosenOption)
{
    for (auto style : { PickerPresentation::PopUp, PickerPresentation::Segmented, PickerPresentation::Radio }) {
        SCOPED_TRACE(static_cast<int>(style));
        events.clear();
        auto v = picker(style, { "Red", "Green", "Blue" }, 1);
        settle();
        EXPECT_EQ(shown(v), "Green");
        if (style == PickerPresentation::PopUp) {
            ASSERT_TRUE(click_center(widget(v)));
            GtkWidget* row = nullptr;
            ASSERT_TRUE(pump_until([&] { return (row = find_label(widget(v), "Blue")) != nullptr; }));
            testing::pump_for(200ms); // the popup settles before it takes a click
            ASSERT_TRUE(click_center(row));
        } else {
            ASSERT_TRUE(click_center(picker_buttons(widget(v)).at(2)));
        }
        ASSERT_TRUE(pump_until([&] { return !choices().empty(); }));
        EXPECT_EQ(choices(), std::vector<std::size_t> { 2 });
        EXPECT_EQ(shown(v), "Blue");
        // The model's answer shows without coming back as a choice.
        gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Selected { 0 } }, nullptr);
        testing::pump_for(100ms);
        EXPECT_EQ(shown(v), "Red");
        EXPECT_EQ(choices().size(), 1u);
        if (style == PickerPresentation::Radio) {
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/pickers.png"));
        }
        gtk.remove(root, v);
        gtk.release(v);
    }
}

TEST_F(Inputs, PopUpDrawsSeparatorsBeforeTheNamedOptionsButNeverTheFirst)
{
    auto v = picker(PickerPresentation::PopUp, { "a", "b", "c" }, 0, { 0, 2 });
    EXPECT_EQ(picker_menu(widget(v)), (std::vector<std::string> { "a", "b", "", "c" }));
    // New options keep the separators given at creation.
    gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, { "x", "y", "z", "w" } } },
               nullptr);
    EXPECT_EQ(picker_menu(widget(v)), (std::vector<std::string> { "x", "y", "", "z", "w" }));
}

TEST_F(Inputs, OptionsPatchesKeepTheChoiceWhereTheyCan)
{
    auto popup = picker(PickerPresentation::PopUp, { "0", "1", "2", "3", "4", "5" }, 5);
    gtk.update(popup, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, { "a", "b", "c" } } },
               nullptr);
    EXPECT_EQ(shown(popup), "c");
    gtk.update(popup, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, {} } }, nullptr);
    EXPECT_EQ(shown(popup), std::nullopt);
    EXPECT_TRUE(picker_menu(widget(popup)).empty());

    // A selection at the option count shows no segment.
    auto segments = picker(PickerPresentation::Segmented, { "a", "b" }, 2);
    EXPECT_EQ(shown(segments), std::nullopt);
    gtk.update(segments, "zub.picker", props::PickerPatch { props::PickerPatch::Selected { 7 } }, nullptr);
    EXPECT_EQ(shown(segments), std::nullopt);
    EXPECT_TRUE(choices().empty());
}

TEST_F(Inputs, RadioGroupsGrowShrinkAndReportTheirEnabledState)
{
    auto v = picker(PickerPresentation::Radio, { "a", "b", "c", "d" }, 3);
    gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, { "A", "B" } } }, nullptr);
    auto buttons = picker_buttons(widget(v));
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_STREQ(gtk_check_button_get_label(GTK_CHECK_BUTTON(buttons[1])), "B");
    EXPECT_EQ(gtk_widget_get_parent(buttons[0]), widget(v));

    gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Enabled { false } }, nullptr);
    EXPECT_EQ(gtk.read_native(v).enabled, std::optional<bool>(false));
    gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, { "A", "B", "C" } } }, nullptr);
    buttons = picker_buttons(widget(v));
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_FALSE(gtk_widget_get_sensitive(buttons[2])) << "a new button follows the first";
    gtk_widget_set_sensitive(buttons[0], TRUE);
    EXPECT_EQ(gtk.read_native(v).enabled, std::nullopt) << "buttons that differ";
    gtk.update(v, "zub.picker", props::PickerPatch { props::PickerPatch::Enabled { true } }, nullptr);
    EXPECT_EQ(gtk.read_native(v).enabled, std::optional<bool>(true));
    // The new button belongs to the group and reports its own index.
    settle();
    ASSERT_TRUE(click_center(buttons[2]));
    ASSERT_TRUE(pump_until([&] { return !choices().empty(); }));
    EXPECT_EQ(choices(), std::vector<std::size_t> { 2 });
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(buttons[0])));

    // A group made empty can be given options again.
    auto empty = picker(PickerPresentation::Radio, {}, 0);
    gtk.update(empty, "zub.picker", props::PickerPatch { props::PickerPatch::Options { {}, { "only" } } }, nullptr);
    EXPECT_EQ(picker_buttons(widget(empty)).size(), 1u);
}

TEST_F(Inputs, PickersMeasureAtLeastTheirMinimum)
{
    auto popup = picker(PickerPresentation::PopUp, {}, 0);
    auto size = gtk.measure(popup, "zub.picker", {});
    EXPECT_GE(size.width, 60);
    EXPECT_GE(size.height, 22);
    // A record of another type is a placeholder, not a picker.
    auto wrong = gtk.realize("zub.picker", props::LabelProps {}, NODE);
    EXPECT_FALSE(picker_reading(widget(wrong)));
}

// ---- Text area

class TextArea : public Inputs {
protected:
    zub_spec::Handle area(props::TextAreaProps p)
    {
        return add("zub.text_area", p, { 20, 20, 300, 200 });
    }
    std::string text_of(const zub_spec::Handle& v) { return text_area_reading(widget(v))->text; }
    bool placeholder_shown(const zub_spec::Handle& v)
    {
        return gtk_widget_get_visible(text_area_reading(widget(v))->placeholder);
    }
    std::vector<std::string> changes() const
    {
        std::vector<std::string> out;
        for (const auto& t : all<ev::TextChanged>(NODE))
            out.push_back(t.text);
        return out;
    }
    void type_into(const zub_spec::Handle& v, std::initializer_list<unsigned long> keys)
    {
        gtk_widget_grab_focus(text_area_reading(widget(v))->text_view);
        testing::pump_for(50ms);
        ASSERT_TRUE(testing::press_keys(keys));
    }
};

TEST_F(TextArea, MeasuresBetweenItsLineLimits)
{
    props::TextAreaProps p;
    p.min_lines = 3;
    auto v = area(p);
    double lh = text_area_reading(widget(v))->line_height;
    ASSERT_GT(lh, 10);
    double three = std::ceil(3 * lh + 12);
    EXPECT_EQ(gtk.measure(v, "zub.text_area", {}), (zub_geometry::Size { 300, three }));
    EXPECT_EQ(gtk.measure(v, "zub.text_area", { 80.0, std::nullopt }), (zub_geometry::Size { 120, three }));

    // Without a maximum it grows with its text; with one it stops there.
    std::string many;
    for (int i = 0; i < 12; ++i)
        many += "line\n";
    gtk.update(v, "zub.text_area", props::TextAreaPatch { props::TextAreaPatch::Text { many } }, nullptr);
    double tall = gtk.measure(v, "zub.text_area", { 300.0, std::nullopt }).height;
    EXPECT_GE(tall, 13 * lh + 12 - 1);
    p.max_lines = 5;
    p.text = many;
    auto capped = area(p);
    EXPECT_EQ(gtk.measure(capped, "zub.text_area", { 300.0, std::nullopt }).height, std::ceil(5 * lh + 12));
    // A maximum below the minimum counts as the minimum.
    p.min_lines = 4;
    p.max_lines = 2;
    auto odd = area(p);
    EXPECT_EQ(gtk.measure(odd, "zub.text_area", { 300.0, std::nullopt }).height, std::ceil(4 * lh + 12));
}

TEST_F(TextArea, TypingReportsEveryEditAndThePlaceholderFollowsTheText)
{
    props::TextAreaProps p;
    p.placeholder = "Notes";
    p.min_lines = 3;
    auto v = area(p);
    settle();
    EXPECT_TRUE(placeholder_shown(v));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/text-area-empty.png"));
    type_into(v, { GDK_KEY_h });
    type_into(v, { GDK_KEY_Shift_L, GDK_KEY_i });
    ASSERT_TRUE(pump_until([&] { return changes().size() == 2; }));
    EXPECT_EQ(changes(), (std::vector<std::string> { "h", "hI" }));
    EXPECT_EQ(gtk.read_native(v).text, std::optional<std::string>("hI"));
    EXPECT_FALSE(placeholder_shown(v));
    type_into(v, { GDK_KEY_BackSpace });
    type_into(v, { GDK_KEY_BackSpace });
    ASSERT_TRUE(pump_until([&] { return changes().size() == 4; }));
    EXPECT_EQ(changes().back(), "");
    EXPECT_TRUE(placeholder_shown(v));
}

TEST_F(TextArea, ReturnSubmitsOnlyWhenAskedAndShiftReturnBreaksTheLine)
{
    for (bool submit : { true, false }) {
        SCOPED_TRACE(submit);
        events.clear();
        props::TextAreaProps p;
        p.text = "ab";
        p.submit_on_return = submit;
        auto v = area(p);
        settle();
        type_into(v, { GDK_KEY_Return });
        testing::pump_for(100ms);
        if (submit) {
            EXPECT_EQ(all<ev::Submitted>(NODE).size(), 1u);
            EXPECT_EQ(text_of(v), "ab");
            EXPECT_TRUE(changes().empty());
        } else {
            EXPECT_TRUE(all<ev::Submitted>(NODE).empty());
            EXPECT_EQ(changes().size(), 1u);
            EXPECT_NE(text_of(v).find('\n'), std::string::npos);
        }
        events.clear();
        type_into(v, { GDK_KEY_Shift_L, GDK_KEY_Return });
        ASSERT_TRUE(pump_until([&] { return !changes().empty(); }));
        EXPECT_TRUE(all<ev::Submitted>(NODE).empty());
        std::string now = text_of(v);
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), submit ? 1 : 2);
        gtk.remove(root, v);
        gtk.release(v);
    }
}

TEST_F(TextArea, ModelTextReplacesQuietlyAndEqualTextChangesNothing)
{
    props::TextAreaProps p;
    p.text = "same";
    p.placeholder = "Empty";
    auto v = area(p);
    EXPECT_FALSE(placeholder_shown(v));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_area_reading(widget(v))->text_view));
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buffer, &at);
    gtk_text_buffer_place_cursor(buffer, &at);
    gtk.update(v, "zub.text_area", props::TextAreaPatch { props::TextAreaPatch::Text { "same" } }, nullptr);
    GtkTextIter cursor;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursor, gtk_text_buffer_get_insert(buffer));
    EXPECT_EQ(gtk_text_iter_get_offset(&cursor), 0) << "an equal text is not set again";
    gtk.update(v, "zub.text_area", props::TextAreaPatch { props::TextAreaPatch::Text { "" } }, nullptr);
    EXPECT_EQ(text_of(v), "");
    EXPECT_TRUE(placeholder_shown(v));
    gtk.update(v, "zub.text_area", props::TextAreaPatch { props::TextAreaPatch::Editable { false } }, nullptr);
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(text_area_reading(widget(v))->text_view)));
    gtk.update(v, "zub.text_area", props::TextAreaPatch { props::TextAreaPatch::SpellCheck { true } }, nullptr);
    EXPECT_TRUE(text_area_reading(widget(v))->spell_check);
    EXPECT_TRUE(changes().empty());
}

} // namespace
} // namespace zub_toolkit_gtk
