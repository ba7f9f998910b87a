// Leaves in a window opened through the backend: text fields and focus,
// labels, buttons, toggles, sliders, images, measurement, transforms,
// tweens and the frame clock.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_spec/anim.hpp>
#include <zub_spec/keys.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "demo.hpp"
#include "internal.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
using testing::pump_until;
using zub_geometry::Rect;
using zub_spec::NodeId;

using testing::widget;

class Controls : public testing::ViewWindow {
protected:
    Controls() : ViewWindow(400, 300) {}

    template <class T>
    std::size_t count(NodeId node) const
    {
        std::size_t n = 0;
        for (const auto& [id, e] : events)
            n += id == node && e.template is<T>();
        return n;
    }

};

TEST_F(Controls, TextFieldReportsWidgetEditsButNotModelPatches)
{
    NodeId node = NodeId::from_parts(1, 1);
    auto field = add("zub.text_field", props::TextFieldProps { "", "Name", true }, node, { 10, 10, 200, 34 });
    // Text set through the widget, as an input method does.
    gtk_editable_set_text(GTK_EDITABLE(widget(field)), "typed");
    EXPECT_EQ(all<zub_spec::events::TextChanged>(node).size(), 1u);
    EXPECT_EQ(all<zub_spec::events::TextChanged>(node).at(0).text, "typed");

    events.clear();
    gtk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Text { "from model", false } },
               nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(field))), "from model");
    gtk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Text { "echoed", true } },
               nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(field))), "from model");
    gtk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Placeholder { "Other" } },
               nullptr);
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(widget(field))), "Other");
    gtk.update(field, "zub.text_field", props::LabelPatch { props::LabelPatch::Text { "wrong record" } }, nullptr);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(field))), "from model");
    EXPECT_EQ(events.size(), 0u);

    // Nor while the field is being edited: focused, with typed text, the model's own text stays quiet.
    gtk_widget_grab_focus(widget(field));
    testing::pump_for(std::chrono::milliseconds(50));
    gtk_editable_set_position(GTK_EDITABLE(widget(field)), -1); // focusing selected it all
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_x }));
    ASSERT_TRUE(testing::pump_until([&] { return !all<zub_spec::events::TextChanged>(node).empty(); }));
    EXPECT_EQ(all<zub_spec::events::TextChanged>(node).back().text, "from modelx");
    events.clear();
    gtk.update(field, "zub.text_field", props::TextFieldPatch { props::TextFieldPatch::Text { "corrected", false } },
               nullptr);
    testing::pump_for(std::chrono::milliseconds(100));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget(field))), "corrected");
    EXPECT_TRUE(all<zub_spec::events::TextChanged>(node).empty());

    // Return submits: the entry's text widget activates, as the key binding does.
    g_signal_emit_by_name(gtk_editable_get_delegate(GTK_EDITABLE(widget(field))), "activate");
    EXPECT_EQ(count<zub_spec::events::Submitted>(node), 1u);
}

TEST_F(Controls, TabMovesFocusBetweenFieldsAndFocusEventsFollow)
{
    NodeId a = NodeId::from_parts(1, 1);
    NodeId b = NodeId::from_parts(1, 2);
    auto first = add("zub.text_field", props::TextFieldProps {}, a, { 10, 10, 200, 34 });
    auto second = add("zub.text_field", props::TextFieldProps {}, b, { 10, 60, 200, 34 });
    settle();
    gtk.focus(first, a, true);
    ASSERT_TRUE(pump_until([&] { return count<zub_spec::events::Focus>(a) >= 1; }));
    events.clear();
    GtkWidget* window = gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW);
    // What the Tab key binding does.
    g_signal_emit_by_name(window, "move-focus", GTK_DIR_TAB_FORWARD);
    ASSERT_TRUE(pump_until([&] { return count<zub_spec::events::Focus>(b) >= 1; }));
    auto lost = all<zub_spec::events::Focus>(a);
    auto gained = all<zub_spec::events::Focus>(b);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_FALSE(lost[0].gained);
    ASSERT_EQ(gained.size(), 1u);
    EXPECT_TRUE(gained[0].gained);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    EXPECT_TRUE(focus && gtk_widget_is_ancestor(focus, widget(second)));

    // Giving up focus on a view that does not hold it changes nothing.
    events.clear();
    gtk.focus(first, a, false);
    settle();
    EXPECT_EQ(events.size(), 0u);
    gtk.focus(second, b, false);
    ASSERT_TRUE(pump_until([&] { return count<zub_spec::events::Focus>(b) >= 1; }));
    EXPECT_FALSE(all<zub_spec::events::Focus>(b).at(0).gained);
}

// A renderer's own view (as a web view is) holding the focus itself or
// inside it reports it; made again for another node, it reports for that one.
TEST_F(Controls, ARenderersOwnViewReportsTheFocusOnItAndInsideIt)
{
    NodeId field = NodeId::from_parts(1, 1);
    NodeId first = NodeId::from_parts(1, 2);
    NodeId second = NodeId::from_parts(1, 3);
    GtkWidget* view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* inner = gtk_entry_new();
    gtk_box_append(GTK_BOX(view), inner);
    gtk_widget_set_focusable(view, true);
    g_object_ref_sink(view);
    gtk.renderers().register_renderer(zub_spec::Renderer {
        "zub.test.native", [&](zub_spec::Toolkit&, const std::any&, zub_spec::NodeId) { return gtk.adopt(view); },
        nullptr,
        [](zub_spec::Toolkit&, const zub_spec::Handle&, zub_spec::Proposal) {
            return zub_geometry::Size { 200, 34 };
        },
        nullptr });
    auto text = add("zub.text_field", props::TextFieldProps {}, field, { 10, 10, 200, 34 });
    auto native = add("zub.test.native", std::any {}, first, { 10, 60, 200, 34 });
    settle();
    auto reports = [&](NodeId node) {
        std::vector<bool> got;
        for (const auto& f : all<zub_spec::events::Focus>(node))
            got.push_back(f.gained);
        return got;
    };
    GtkRoot* window = gtk_widget_get_root(widget(root));
    struct Step {
        const char* what;
        std::function<void()> move;
        std::vector<bool> first;
    };
    const Step steps[] = {
        { "the view itself", [&] { gtk_root_set_focus(window, view); }, { true } },
        { "the field beside it", [&] { gtk.focus(text, field, true); }, { false } },
        { "a widget inside it", [&] { gtk_widget_grab_focus(inner); }, { true } },
        { "from inside to the view: still in it", [&] { gtk_root_set_focus(window, view); }, {} },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        events.clear();
        step.move();
        settle();
        EXPECT_EQ(reports(first), step.first);
    }

    // The same view made for another node reports for that one alone.
    gtk.focus(text, field, true);
    settle();
    gtk.remove(root, native);
    auto again = add("zub.test.native", std::any {}, second, { 10, 60, 200, 34 });
    settle();
    events.clear();
    gtk_widget_grab_focus(inner);
    settle();
    EXPECT_EQ(reports(second), std::vector<bool> { true });
    EXPECT_TRUE(reports(first).empty());
    gtk.remove(root, again);
    g_object_unref(view);
}

// A container outside the focus order carries no input controllers (each
// would be asked about every crossing through it); once it joins, a press
// focuses it and the keys its node handles reach it.
TEST_F(Controls, AContainerTakesInputOnlyOnceItIsFocusable)
{
    NodeId node = NodeId::from_parts(1, 7);
    auto box = add("zub.container", props::ContainerProps {}, node, { 20, 20, 120, 80 });
    settle();
    auto controllers = [&] {
        auto list = zub_base::adopt_object(gtk_widget_observe_controllers(GTK_WIDGET(widget(box))));
        return g_list_model_get_n_items(list.get());
    };
    EXPECT_EQ(controllers(), 0u);
    ASSERT_TRUE(testing::click(widget(box), 60, 40));
    testing::pump_for(100ms);
    EXPECT_EQ(count<zub_spec::events::Focus>(node), 0u);

    gtk.set_focusable(box, node, true);
    gtk.set_focusable(box, node, true); // twice: one set of controllers
    EXPECT_EQ(controllers(), 3u);
    ASSERT_TRUE(testing::click(widget(box), 60, 40));
    ASSERT_TRUE(pump_until([&] { return count<zub_spec::events::Focus>(node) >= 1; }));
    EXPECT_TRUE(all<zub_spec::events::Focus>(node).at(0).gained);
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(widget(box))));

    zub_spec::keys::mark(node);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Right }));
    ASSERT_TRUE(pump_until([&] { return count<zub_spec::events::KeyInput>(node) >= 1; }));
    EXPECT_EQ(all<zub_spec::events::KeyInput>(node).at(0).key.key, "ArrowRight");
    zub_spec::keys::forget(node);
}

TEST_F(Controls, SelectionPatchesApplyOnlyWhileEditing)
{
    NodeId node = NodeId::from_parts(1, 1);
    auto field = add("zub.text_field", props::TextFieldProps { "héllo wörld", "", true }, node, { 10, 10, 200, 34 });
    settle();
    auto select = [&](std::size_t s, std::size_t e) {
        gtk.update(field, "zub.text_field",
                   props::TextFieldPatch { props::TextFieldPatch::Selection { { s, e } } }, nullptr);
    };
    int start = -1, end = -1;
    select(1, 4);
    EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(widget(field)), &start, &end));
    gtk.focus(field, node, true);
    settle();
    select(7, 2); // backwards, in characters
    ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(widget(field)), &start, &end));
    EXPECT_EQ(std::min(start, end), 2);
    EXPECT_EQ(std::max(start, end), 7);
}

TEST_F(Controls, SecureFieldsHideTheirTextAndTraitsMapToPurposes)
{
    NodeId node = NodeId::from_parts(1, 1);
    auto field = add("zub.text_field", props::TextFieldProps { "secret", "", true }, node, { 10, 10, 200, 34 });
    zub_spec::InputTraits traits;
    traits.secure = true;
    gtk.set_input_traits(field, traits);
    GtkEntry* entry = GTK_ENTRY(widget(field));
    EXPECT_FALSE(gtk_entry_get_visibility(entry));
    EXPECT_EQ(gtk_entry_get_input_purpose(entry), GTK_INPUT_PURPOSE_PASSWORD);
    EXPECT_EQ(gtk.read_native(field).text, std::nullopt);
    EXPECT_EQ(events.size(), 0u); // traits never echo as input

    traits = {};
    traits.read_only = true;
    traits.content_type = zub_spec::InputTraits::ContentType::Email;
    gtk.set_input_traits(field, traits);
    EXPECT_TRUE(gtk_entry_get_visibility(entry));
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
    EXPECT_EQ(gtk_entry_get_input_purpose(entry), GTK_INPUT_PURPOSE_EMAIL);
    EXPECT_EQ(gtk_entry_get_input_hints(entry), GTK_INPUT_HINT_NO_SPELLCHECK);
}

TEST_F(Controls, FieldKeepsEscapeAndArrowsUnlessItsNodeHandlesKeys)
{
    // Only nodes with key handlers claim them; the rule is the shared one.
    NodeId node = NodeId::from_parts(1, 77);
    EXPECT_FALSE(zub_spec::keys::field_claims(node, "Escape", 0));
    zub_spec::keys::mark(node);
    EXPECT_TRUE(zub_spec::keys::field_claims(node, "Escape", 0));
    EXPECT_FALSE(zub_spec::keys::field_claims(node, "Escape", 1));
    zub_spec::keys::forget(node);
}

TEST_F(Controls, MeasureMinimums)
{
    struct Case {
        const char* kind;
        std::any record;
        zub_spec::Proposal proposal;
        double min_w, max_w, min_h, max_h;
    };
    std::vector<Case> cases {
        { "zub.text_field", props::TextFieldProps {}, {}, 160, 1e9, 22, 1e9 },
        { "zub.text_field", props::TextFieldProps {}, { 240.0, std::nullopt }, 240, 240, 22, 1e9 },
        { "zub.slider", props::SliderProps {}, {}, 180, 180, 21, 1e9 },
        { "zub.divider", props::DividerProps {}, { 300.0, 40.0 }, 300, 300, 5, 5 },
        { "zub.progress", props::ProgressProps { std::nullopt, true, false }, { 300.0, 300.0 }, 20, 20, 20, 20 },
        { "zub.progress", props::ProgressProps { std::nullopt, true, true }, {}, 32, 32, 32, 32 },
        { "zub.progress", props::ProgressProps { 0.25, true, false }, {}, 180, 180, 20, 20 },
    };
    for (const auto& c : cases) {
        auto v = add(c.kind, c.record, NodeId::from_parts(1, 3), { 0, 0, 10, 10 });
        auto s = gtk.measure(v, c.kind, c.proposal);
        EXPECT_GE(s.width, c.min_w) << c.kind;
        EXPECT_LE(s.width, c.max_w) << c.kind;
        EXPECT_GE(s.height, c.min_h) << c.kind;
        EXPECT_LE(s.height, c.max_h) << c.kind;
    }

    // A one-line label is one line high whatever its width; a wrapping one grows.
    props::LabelProps one;
    one.text = "A long line of text that would wrap if it were allowed to wrap at all";
    auto single = add("zub.label", one, NodeId::from_parts(1, 4), {});
    props::LabelProps many = one;
    many.max_lines = 0;
    auto wrapping = add("zub.label", many, NodeId::from_parts(1, 5), {});
    auto free_single = gtk.measure(single, "zub.label", {});
    auto narrow_single = gtk.measure(single, "zub.label", { 100.0, std::nullopt });
    auto narrow_wrap = gtk.measure(wrapping, "zub.label", { 100.0, std::nullopt });
    EXPECT_GT(free_single.width, 200);
    EXPECT_LE(narrow_single.width, 100);
    EXPECT_EQ(narrow_single.height, free_single.height);
    EXPECT_LE(narrow_wrap.width, 100);
    EXPECT_GT(narrow_wrap.height, 2 * free_single.height);
    auto baseline = gtk.first_baseline(single, "zub.label", free_single.width, free_single.height);
    ASSERT_TRUE(baseline.has_value());
    EXPECT_GT(*baseline, 0);
    EXPECT_LT(*baseline, free_single.height);
    EXPECT_EQ(gtk.first_baseline(single, "zub.divider", 10, 10), std::nullopt);
}

TEST_F(Controls, LabelRunsLinksAndPlainText)
{
    NodeId node = NodeId::from_parts(1, 6);
    props::LabelProps p;
    p.text = "é and a link";
    p.runs.push_back(zub_spec::TextRun { 8, 12, std::nullopt, std::nullopt, {}, std::string("https://a.example/?q=<1>&r"),
                                         false, zub_spec::Underline::None });
    auto label = add("zub.label", p, node, { 10, 10, 200, 24 });
    GtkLabel* l = GTK_LABEL(widget(label));
    EXPECT_STREQ(gtk_label_get_text(l), "é and a link");
    gboolean handled = FALSE;
    g_signal_emit_by_name(l, "activate-link", "https://a.example/?q=<1>&r", &handled);
    EXPECT_TRUE(handled);
    auto links = all<zub_spec::events::LinkClicked>(node);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target, "https://a.example/?q=<1>&r");
    EXPECT_NE(std::string(gtk_label_get_label(l)).find("<a href="), std::string::npos);

    // Plain text afterwards drops the links.
    gtk.update(label, "zub.label", props::LabelPatch { props::LabelPatch::Text { "plain <b>" } }, nullptr);
    EXPECT_STREQ(gtk_label_get_text(l), "plain <b>");
    EXPECT_EQ(std::string(gtk_label_get_label(l)).find("<a"), std::string::npos);
    EXPECT_FALSE(gtk_label_get_selectable(l));
    gtk.set_selectable(label, true);
    EXPECT_TRUE(gtk_label_get_selectable(l));

    // Runs must sit on character boundaries inside the text.
    EXPECT_FALSE(detail::valid_run_range("é", 0, 1));
    EXPECT_TRUE(detail::valid_run_range("é", 0, 2));
    EXPECT_FALSE(detail::valid_run_range("ab", 1, 3));
    EXPECT_FALSE(detail::valid_run_range("ab", 2, 1));
    EXPECT_EQ(detail::link_markup("a<b", { zub_spec::TextRun { 0, 1, std::nullopt, std::nullopt, {}, std::string("x\"y"),
                                                               false, zub_spec::Underline::None } }),
              "<a href=\"x&quot;y\">a</a>&lt;b");
}

TEST_F(Controls, ButtonsReportPressesAndKeepTheModelsSelectedState)
{
    NodeId node = NodeId::from_parts(1, 7);
    props::ButtonProps p;
    p.title = "Star";
    p.image = zub_spec::Icon::symbol(zub_spec::Symbol::Star);
    p.selected = true;
    auto button = add("zub.button", p, node, { 10, 10, 100, 34 });
    GtkWidget* b = widget(button);
    EXPECT_TRUE(gtk_widget_get_state_flags(b) & GTK_STATE_FLAG_CHECKED);
    g_signal_emit_by_name(b, "clicked");
    EXPECT_EQ(count<zub_spec::events::Pressed>(node), 1u);
    EXPECT_TRUE(gtk_widget_get_state_flags(b) & GTK_STATE_FLAG_CHECKED);
    gtk.update(button, "zub.button", props::ButtonPatch { props::ButtonPatch::Selected { false } }, nullptr);
    EXPECT_FALSE(gtk_widget_get_state_flags(b) & GTK_STATE_FLAG_CHECKED);
    gtk.update(button, "zub.button", props::ButtonPatch { props::ButtonPatch::Enabled { false } }, nullptr);
    EXPECT_FALSE(gtk_widget_get_sensitive(b));
    gtk.update(button, "zub.button",
               props::ButtonPatch { props::ButtonPatch::Style { { props::ButtonStyleSpec::Kind::Prominent, {} } } },
               nullptr);
    EXPECT_TRUE(gtk_widget_has_css_class(b, "suggested-action"));
    gtk.update(button, "zub.button",
               props::ButtonPatch { props::ButtonPatch::Content {
                   { "Only", zub_spec::Icon::symbol(zub_spec::Symbol::Filter), props::ImagePlacement::ImageOnly } } },
               nullptr);
    EXPECT_TRUE(GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(b)))); // drawn from the outline
    EXPECT_STREQ(gtk_widget_get_tooltip_text(b), "Only");
}

// Its tooltip is given before the button is in any window, while GTK is kept from asking where the pointer is.
TEST_F(Controls, AnImageOnlyButtonIsShownWithItsTitleAsItsTooltip)
{
    props::ButtonProps p;
    p.title = "Reload";
    p.image = zub_spec::Icon::symbol(zub_spec::Symbol::Star);
    p.placement = props::ImagePlacement::ImageOnly;
    GtkWidget* b = widget(add("zub.button", p, NodeId::from_parts(1, 12), { 10, 10, 34, 34 }));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(b), "Reload");
    EXPECT_TRUE(gtk_widget_get_has_tooltip(b));
    EXPECT_TRUE(gtk_widget_get_visible(b));
    EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(b); }));
}

TEST_F(Controls, TogglesAndSlidersReportTheUserNotThePatch)
{
    NodeId t = NodeId::from_parts(1, 8);
    NodeId s = NodeId::from_parts(1, 9);
    auto toggle = add("zub.toggle", props::ToggleProps { false, true }, t, { 10, 10, 60, 30 });
    auto slider = add("zub.slider", props::SliderProps { 0.5, 0, 1, std::nullopt, true }, s, { 10, 50, 200, 30 });
    gtk.update(toggle, "zub.toggle", props::TogglePatch { props::TogglePatch::On { true } }, nullptr);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(widget(toggle))));
    gtk.update(slider, "zub.slider", props::SliderPatch { props::SliderPatch::Value { 0.5004 } }, nullptr);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(widget(slider))), 0.5);
    gtk.update(slider, "zub.slider", props::SliderPatch { props::SliderPatch::Value { 0.502 } }, nullptr);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(widget(slider))), 0.502);
    EXPECT_EQ(events.size(), 0u);

    gtk_switch_set_active(GTK_SWITCH(widget(toggle)), FALSE);
    auto toggled = all<zub_spec::events::Toggled>(t);
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_FALSE(toggled[0].on);
    gtk_range_set_value(GTK_RANGE(widget(slider)), 0.75);
    auto changed = all<zub_spec::events::ValueChanged>(s);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_DOUBLE_EQ(changed[0].value, 0.75);
}

TEST_F(Controls, ProgressSwitchesBetweenSpinnerAndBar)
{
    auto progress = add("zub.progress", props::ProgressProps { std::nullopt, true, false }, NodeId::from_parts(1, 10),
                        { 10, 10, 20, 20 });
    EXPECT_EQ(gtk.measure(progress, "zub.progress", {}), (zub_geometry::Size { 20, 20 }));
    gtk.update(progress, "zub.progress", props::ProgressPatch { props::ProgressPatch::Value { 0.25 } }, nullptr);
    EXPECT_EQ(gtk.measure(progress, "zub.progress", {}), (zub_geometry::Size { 180, 20 }));
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget(progress)), "zub-bar"));
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 0.25);
    gtk.update(progress, "zub.progress", props::ProgressPatch { props::ProgressPatch::Value { 0.25004 } }, nullptr);
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 0.25);
}

TEST_F(Controls, ImagesDecodeOnlySensibleBytes)
{
    auto png = demo::sample_png();
    props::ImageProps p;
    p.source = zub_spec::ImageSource::bytes(png);
    auto image = add("zub.image", p, NodeId::from_parts(1, 11), { 10, 10, 96, 64 });
    GdkPaintable* shown = gtk_picture_get_paintable(GTK_PICTURE(widget(image)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 96);

    // A header claiming a vast image is refused before decoding; the old image stays.
    zub_spec::Bytes huge = png;
    huge[16] = 0x7f; // width's top byte in the IHDR chunk
    gtk.update(image, "zub.image", props::ImagePatch { props::ImagePatch::Source { zub_spec::ImageSource::bytes(huge) } },
               nullptr);
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(widget(image))), shown);
    gtk.update(image, "zub.image",
               props::ImagePatch { props::ImagePatch::Source { zub_spec::ImageSource::bytes({ 1, 2, 3 }) } }, nullptr);
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(widget(image))), shown);

    // A tint recolours the picture, keeping its shape.
    gtk.update(image, "zub.image", props::ImagePatch { props::ImagePatch::Tint { zub_geometry::Color::rgb(1, 0, 0) } },
               nullptr);
    GdkPaintable* tinted = gtk_picture_get_paintable(GTK_PICTURE(widget(image)));
    ASSERT_TRUE(GDK_IS_TEXTURE(tinted));
    EXPECT_NE(tinted, shown);
    std::vector<guchar> px(96 * 64 * 4);
    gdk_texture_download(GDK_TEXTURE(tinted), px.data(), 96 * 4);
    EXPECT_EQ(px[1], 0); // green
    EXPECT_EQ(px[2], 255); // red (BGRA in memory)
}

TEST_F(Controls, TransformsScaleAboutTheAnchor)
{
    auto box = add("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 12), { 10, 10, 100, 40 });
    gtk.set_transform(box, zub_geometry::Transform { 0.5, 0, 0, 0.5, 0, 0 }, zub_geometry::Point { 50, 20 });
    settle();
    graphene_rect_t b;
    ASSERT_TRUE(gtk_widget_compute_bounds(widget(box), widget(root), &b));
    EXPECT_NEAR(b.origin.x, 35, 0.5);
    EXPECT_NEAR(b.origin.y, 20, 0.5);
    EXPECT_NEAR(b.size.width, 50, 0.5);
    EXPECT_NEAR(b.size.height, 20, 0.5);
    EXPECT_EQ(gtk_widget_get_width(widget(box)), 100); // drawn scaled, laid out unscaled
}

TEST_F(Controls, FrameTweensFollowTheCurveAndReducedMotionJumps)
{
    auto box = add("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 13), { 0, 0, 50, 50 });
    settle();
    gtk.animate_frame(box, { 200, 100, 50, 50 }, zub_spec::Curve { zub_spec::curve::Linear {} }, 400);
    graphene_rect_t b;
    bool midway = false;
    ASSERT_TRUE(pump_until([&] {
        if (!gtk_widget_compute_bounds(widget(box), widget(root), &b))
            return false;
        midway = midway || (b.origin.x > 20 && b.origin.x < 180);
        return b.origin.x == 200;
    }));
    EXPECT_TRUE(midway);
    EXPECT_EQ(b.origin.y, 100);

    // A frame change carrying the engine's animation takes the same path.
    zub_spec::AnimSpec ease { zub_spec::Curve { zub_spec::curve::EaseInOut {} }, 300, 0 };
    gtk.set_frame(box, { 0, 100, 50, 50 }, &ease);
    midway = false;
    ASSERT_TRUE(pump_until([&] {
        if (!gtk_widget_compute_bounds(widget(box), widget(root), &b))
            return false;
        midway = midway || (b.origin.x > 20 && b.origin.x < 180);
        return b.origin.x == 0;
    }));
    EXPECT_TRUE(midway);

    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(gtk.reduce_motion());
    gtk.animate_frame(box, { 0, 0, 50, 50 }, zub_spec::Curve { zub_spec::curve::EaseOut {} }, 400);
    settle();
    ASSERT_TRUE(gtk_widget_compute_bounds(widget(box), widget(root), &b));
    EXPECT_EQ(b.origin.x, 0);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

TEST_F(Controls, FrameCallbacksRunUntilTheyAnswerFalse)
{
    auto box = add("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 14), { 0, 0, 50, 50 });
    settle();
    std::vector<double> stamps;
    gtk.request_frame(box, [&](double t) {
        stamps.push_back(t);
        return stamps.size() < 3;
    });
    ASSERT_TRUE(pump_until([&] { return stamps.size() >= 3; }));
    testing::pump_for(150ms);
    EXPECT_EQ(stamps.size(), 3u);
    EXPECT_LT(stamps[0], stamps[2]);
}

TEST_F(Controls, ReleaseForgetsTheViewAndDetachesIt)
{
    auto label = add("zub.label", props::LabelProps {}, NodeId::from_parts(1, 15), { 1, 2, 3, 4 });
    GtkWidget* w = widget(label);
    EXPECT_TRUE(detail::slots().base_frames.contains(detail::key(w)));
    gtk.release(label);
    EXPECT_FALSE(detail::slots().base_frames.contains(detail::key(w)));
    EXPECT_EQ(gtk_widget_get_parent(w), nullptr);
}


// Where a point of the window's root view is on the screen (the test's Xvfb
// has no window manager, so the window sits at the screen's origin).
graphene_point_t on_screen(const zub_spec::Handle& root, double x, double y)
{
    GtkWidget* window = gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(widget(root), window, &in, &out))
        out = in;
    return GRAPHENE_POINT_INIT(out.x + static_cast<float>(sx), out.y + static_cast<float>(sy));
}

TEST_F(Controls, ContainerSurfacesFillRoundAndClip)
{
    props::ContainerProps red;
    red.background = zub_geometry::Color::rgb(1, 0, 0);
    red.corner_radius = 12;
    red.surface_style = 1;
    auto box = add("zub.container", red, NodeId::from_parts(1, 20), { 20, 20, 100, 60 });
    props::ContainerProps blue;
    blue.background = zub_geometry::Color::rgb(0, 0, 1);
    blue.surface_style = 1;
    auto inner = gtk.realize("zub.container", blue, NodeId::from_parts(1, 21));
    gtk.insert(box, inner, 0);
    gtk.set_frame(inner, { -10, 30, 200, 100 }, nullptr); // overflows the box
    props::ContainerProps plain;
    plain.surface_style = 1;
    add("zub.container", plain, NodeId::from_parts(1, 22), { 150, 20, 50, 50 });
    settle();
    testing::pump_for(100ms);
    auto screen = testing::read_screen();
    ASSERT_TRUE(screen.has_value());
    auto px = [&](double x, double y) {
        auto p = on_screen(root, x, y);
        return screen->at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto background = px(300, 250);
    EXPECT_EQ(px(70, 30), (std::array<int, 3> { 255, 0, 0 }));
    EXPECT_EQ(px(21, 21), background); // outside the rounded corner
    EXPECT_EQ(px(70, 70), (std::array<int, 3> { 0, 0, 255 }));
    EXPECT_EQ(px(160, 70), background); // the child is clipped to its parent
    EXPECT_EQ(px(175, 45), background); // a plain container draws nothing

    // A patch replaces the surface.
    gtk.update(box, "zub.container",
               props::ContainerPatch { props::Surface { zub_geometry::Color::rgb(0, 1, 0), 0, false } }, nullptr);
    settle();
    testing::pump_for(100ms);
    screen = testing::read_screen();
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(px(21, 21), (std::array<int, 3> { 0, 255, 0 }));
}

// A divider draws a one-point line along its length, in the middle of its
// five points: across for a horizontal one, down for a vertical one.
TEST_F(Controls, DividersDrawAlongTheirLength)
{
    add("zub.divider", props::DividerProps { false }, NodeId::from_parts(1, 23), { 20, 20, 200, 5 });
    add("zub.divider", props::DividerProps { true }, NodeId::from_parts(1, 24), { 250, 20, 5, 200 });
    settle();
    testing::pump_for(100ms);
    auto screen = testing::read_screen();
    ASSERT_TRUE(screen.has_value());
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/dividers.png"));
    auto px = [&](double x, double y) {
        auto p = on_screen(root, x, y);
        return screen->at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    auto background = px(350, 250);
    struct Case {
        const char* where;
        double x, y;
        bool line;
    };
    const Case cases[] = {
        { "horizontal, middle row", 120, 22.5, true },
        { "horizontal, near its end", 215, 22.5, true },
        { "horizontal, above the line", 120, 20.5, false },
        { "vertical, middle column near the top", 252.5, 30, true },
        { "vertical, middle column far down", 252.5, 200, true },
        { "vertical, beside the line", 250.5, 200, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(px(c.x, c.y) != background, c.line) << c.where;
}

// A section card follows the dark preference: its surface turns dark with the
// theme rather than staying a light patch under light text.
TEST_F(Controls, SectionCardsFollowTheDarkPreference)
{
    props::ContainerProps card;
    card.corner_radius = 10;
    card.surface_style = 0;
    add("zub.container", card, NodeId::from_parts(1, 25), { 20, 20, 200, 100 });
    auto brightness = [&] {
        settle();
        testing::pump_for(100ms);
        auto screen = testing::read_screen();
        if (!screen)
            return -1;
        auto p = on_screen(root, 120, 70);
        auto c = screen->at(static_cast<int>(p.x), static_cast<int>(p.y));
        return c[0] + c[1] + c[2];
    };
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    int light = brightness();
    g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    int dark = brightness();
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    ASSERT_GE(light, 0);
    EXPECT_GT(light, 3 * 200);
    EXPECT_LT(dark, 3 * 100);
}

TEST_F(Controls, ScrollViewsHoldChildrenInTheirDocumentAndScrollToARect)
{
    auto scroll = add("zub.scroll", props::ScrollProps {}, NodeId::from_parts(1, 30), { 10, 10, 200, 150 });
    props::LabelProps p;
    p.text = "deep down";
    auto child = gtk.realize("zub.label", p, NodeId::from_parts(1, 31));
    gtk.insert(scroll, child, 0);
    GtkWidget* document = gtk_widget_get_parent(widget(child));
    EXPECT_NE(document, widget(scroll));
    EXPECT_EQ(gtk_widget_get_ancestor(widget(child), GTK_TYPE_SCROLLED_WINDOW), widget(scroll));
    gtk.set_frame(child, { 0, 900, 100, 20 }, nullptr);
    gtk.set_scroll_content(scroll, 200, 1000);
    settle();
    gtk.scroll_to(scroll, { 0, 900, 100, 20 });
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget(scroll)));
    EXPECT_NEAR(gtk_adjustment_get_upper(v), 1000, 0.5);
    EXPECT_NEAR(gtk_adjustment_get_value(v), 900 + 20 - gtk_adjustment_get_page_size(v), 0.5);
    gtk.scroll_to(scroll, { 0, 10, 100, 20 });
    EXPECT_NEAR(gtk_adjustment_get_value(v), 10, 0.5);
}

// The handlers on the notifications of the process's settings: each one is
// called on every change of any setting.
std::size_t settings_notify_handlers()
{
    GtkSettings* settings = gtk_settings_get_default();
    guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
    // Each found one is blocked so that the next search finds the next one.
    std::vector<gulong> found;
    while (gulong id = g_signal_handler_find(
               settings, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), notify, 0,
               nullptr, nullptr, nullptr)) {
        g_signal_handler_block(settings, id);
        found.push_back(id);
    }
    for (gulong id : found)
        g_signal_handler_unblock(settings, id);
    return found.size();
}

// Views come and go with the pages a window shows: a scroll view that was on
// screen leaves nothing behind on the settings once it has gone.
TEST_F(Controls, AScrollViewThatWasShownLeavesNoHandlerOnTheSettings)
{
    settle();
    const std::size_t before = settings_notify_handlers();
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto scroll
            = add("zub.scroll", props::ScrollProps { i % 2 == 0 }, NodeId::from_parts(1, 60 + i), { 10, 10, 200, 150 });
        settle();
        ASSERT_TRUE(gtk_widget_get_mapped(widget(scroll)));
        EXPECT_GT(settings_notify_handlers(), before) << "a shown scroll view follows the settings";
        gtk.remove(root, scroll);
        gtk.release(scroll);
    }
    EXPECT_EQ(settings_notify_handlers(), before);
}

// A reveal asked before the view has its page, or past the range it knows
// yet, is worked out again as the view and its content reach their sizes.
TEST_F(Controls, AScrollToARectAskedEarlyEndsWithTheRectInViewUnlessThePersonScrolls)
{
    auto scroll = add("zub.scroll", props::ScrollProps { true }, NodeId::from_parts(1, 32), { 10, 10, 200, 40 });
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(widget(scroll)));
    auto child = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 33));
    gtk.insert(scroll, child, 0);
    gtk.set_frame(child, { 700, 0, 100, 20 }, nullptr);
    gtk.set_scroll_content(scroll, 1000, 40);
    // Not allocated yet: no page to reveal against.
    gtk.scroll_to(scroll, { 700, 0, 100, 20 });
    settle();
    ASSERT_NEAR(gtk_adjustment_get_page_size(h), 200, 0.5);
    EXPECT_NEAR(gtk_adjustment_get_value(h), 600, 0.5) << "the rect's end at the view's trailing edge";
    // And the content is placed at that value, not at the one it had while the view was allocated.
    graphene_rect_t shown {};
    ASSERT_TRUE(gtk_widget_compute_bounds(widget(child), widget(scroll), &shown));
    EXPECT_NEAR(shown.origin.x, 100, 0.5);

    // Past the content: the content first shrinks, and the view's clamp is no one moving it away.
    gtk.scroll_to(scroll, { 1100, 0, 100, 20 });
    EXPECT_NEAR(gtk_adjustment_get_value(h), 800, 0.5) << "as far as it reaches now";
    gtk.set_scroll_content(scroll, 900, 40);
    settle();
    EXPECT_NEAR(gtk_adjustment_get_value(h), 700, 0.5);
    gtk.set_scroll_content(scroll, 1300, 40);
    settle();
    EXPECT_NEAR(gtk_adjustment_get_value(h), 1000, 0.5) << "in full once the content has grown to it";

    // The person's own scroll ends a reveal still waiting for the content.
    gtk.scroll_to(scroll, { 1400, 0, 100, 20 });
    gtk_adjustment_set_value(h, 300);
    gtk.set_scroll_content(scroll, 1600, 40);
    settle();
    EXPECT_NEAR(gtk_adjustment_get_value(h), 300, 0.5);
}

TEST_F(Controls, MoveChildLeavesTheChildrenInTheOrderGiven)
{
    auto parent = add("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 40), { 0, 0, 300, 300 });
    std::vector<zub_spec::Handle> kids;
    for (std::uint32_t i = 0; i < 3; ++i) {
        kids.push_back(gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 41 + i)));
        gtk.insert(parent, kids.back(), i);
    }
    auto order = [&] {
        std::vector<GtkWidget*> out;
        for (GtkWidget* c = gtk_widget_get_first_child(widget(parent)); c; c = gtk_widget_get_next_sibling(c))
            out.push_back(c);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<GtkWidget*> { widget(kids[0]), widget(kids[1]), widget(kids[2]) }));
    gtk.move_child(parent, kids[2], 0);
    gtk.move_child(parent, kids[0], 1);
    gtk.move_child(parent, kids[1], 2);
    EXPECT_EQ(order(), (std::vector<GtkWidget*> { widget(kids[2]), widget(kids[0]), widget(kids[1]) }));
    gtk.remove(parent, kids[0]);
    EXPECT_EQ(order(), (std::vector<GtkWidget*> { widget(kids[2]), widget(kids[1]) }));
}

TEST_F(Controls, MonitorsAndAppearance)
{
    auto monitors = gtk.monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].frame, (zub_geometry::Rect { 0, 0, 1280, 1024 }));

    EXPECT_FALSE(gtk.dark_mode());
    auto light = gtk.system_color(zub_spec::SystemColor::WindowBackground);
    gtk.set_appearance(zub_spec::Appearance::Dark);
    EXPECT_TRUE(gtk.dark_mode());
    auto dark = gtk.system_color(zub_spec::SystemColor::WindowBackground);
    EXPECT_LT(dark.r + dark.g + dark.b, light.r + light.g + light.b);
    auto secondary = gtk.system_color(zub_spec::SystemColor::SecondaryLabel);
    EXPECT_LT(secondary.a, 1);
    gtk.set_appearance(zub_spec::Appearance::System);
    EXPECT_FALSE(gtk.dark_mode());
}

void count_notify(GObject*, GParamSpec*, gpointer count) { ++*static_cast<int*>(count); }

// Each write of GTK's dark setting loads the whole theme again.
TEST_F(Controls, SystemAppearanceWritesTheDarkSettingOnlyWhenItChanges)
{
    GtkSettings* settings = gtk_settings_get_default();
    int writes = 0;
    gulong heard
        = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(count_notify), &writes);
    gtk.set_appearance(zub_spec::Appearance::System);
    EXPECT_EQ(writes, 0) << "the system's light style was already GTK's";
    EXPECT_FALSE(gtk.dark_mode());
    gtk.set_appearance(zub_spec::Appearance::Dark);
    EXPECT_EQ(writes, 1);
    gtk.set_appearance(zub_spec::Appearance::System);
    EXPECT_EQ(writes, 2) << "back from dark to the system's light style";
    EXPECT_FALSE(gtk.dark_mode());
    gtk.set_appearance(zub_spec::Appearance::System);
    EXPECT_EQ(writes, 2);
    g_signal_handler_disconnect(settings, heard);
}

TEST(ControlsDeathTest, AdoptingNothingIsAProgrammingError)
{
    EXPECT_DEATH(
        {
            Gtk gtk;
            gtk.adopt(nullptr);
        },
        "adopt: null list cell handle");
}

} // namespace
} // namespace zub_toolkit_gtk
