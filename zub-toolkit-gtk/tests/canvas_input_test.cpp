// A canvas's input under real pointer and key events: taps and drags in the
// canvas's own coordinates, focus, keys by the node's key registration, and
// input-method text that is composed in the canvas and committed as one key
// event.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>

#include <zub_spec/draw_op.hpp>
#include <zub_spec/keys.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "canvas_input.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;
using testing::pump_until;
using testing::widget;
using zub_spec::KeyEvent;
using zub_spec::NodeId;
using zub_spec::Phase;

class CanvasInput : public ::testing::Test, public testing::EventLog {
protected:
    void SetUp() override
    {
        // The built-in input method, whatever the machine has installed.
        g_object_set(gtk_settings_get_default(), "gtk-im-module", "gtk-im-context-simple", nullptr);
        root = testing::open_mapped_window(gtk, 400, 300);
        ASSERT_TRUE(root);
        gtk.set_event_sink(sink());
        canvas = gtk.realize("zub.canvas", props::CanvasProps {}, NODE);
        gtk.insert(root, canvas, 0);
        gtk.set_frame(canvas, { 60, 40, 240, 180 }, nullptr);
        zub_spec::DrawOp fill { zub_spec::draw::Fill { { zub_spec::shape::RoundedRect { 12, { 0, 0, 240, 180 } } },
                                                        zub_geometry::Color { 0.2, 0.6, 0.4, 1 } } };
        gtk.replay(canvas, std::make_shared<const std::vector<zub_spec::DrawOp>>(std::vector<zub_spec::DrawOp> { fill }),
                   240, 180);
        other = gtk.realize("zub.text_field", props::TextFieldProps {}, NodeId::from_parts(1, 51));
        gtk.insert(root, other, 1);
        gtk.set_frame(other, { 60, 240, 200, 34 }, nullptr);
        ASSERT_TRUE(testing::wait_for_frame(widget(root)));
        testing::pump_for(50ms);
    }
    void TearDown() override
    {
        zub_spec::keys::forget(NODE);
        gtk.set_event_sink(nullptr);
    }
    std::vector<KeyEvent> keys() const
    {
        std::vector<KeyEvent> out;
        for (const auto& k : all<ev::KeyInput>(NODE))
            out.push_back(k.key);
        return out;
    }
    void focus_canvas()
    {
        ASSERT_TRUE(testing::click(widget(canvas), 5, 5));
        ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus(widget(canvas)); }));
        events.clear();
    }

    static constexpr NodeId NODE = NodeId::from_parts(1, 50);
    Gtk gtk;
    zub_spec::Handle root;
    zub_spec::Handle canvas;
    zub_spec::Handle other;
};

TEST_F(CanvasInput, TapsAndDragsArriveInTheCanvasOwnCoordinates)
{
    gtk.enable_gesture(canvas, NODE, zub_spec::GestureKind::Tap);
    gtk.enable_gesture(canvas, NODE, zub_spec::GestureKind::Drag);
    ASSERT_TRUE(testing::click(widget(canvas), 30, 20));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Tap>(NODE).empty(); }));
    auto tap = all<ev::Tap>(NODE).front();
    EXPECT_NEAR(tap.x, 30, 1);
    EXPECT_NEAR(tap.y, 20, 1);

    events.clear(); // the click was a drag of no length too
    ASSERT_TRUE(testing::drag(widget(canvas), { 10, 10 }, { 110, 60 }, 10));
    ASSERT_TRUE(pump_until([&] {
        auto d = all<ev::Drag>(NODE);
        return !d.empty() && d.back().phase == Phase::Ended;
    }));
    auto drags = all<ev::Drag>(NODE);
    EXPECT_EQ(drags.front().phase, Phase::Began);
    EXPECT_NEAR(drags.front().x, 10, 1);
    EXPECT_NEAR(drags.front().y, 10, 1);
    EXPECT_GE(drags.size(), 3u);
    EXPECT_NEAR(drags.back().x, 110, 1);
    EXPECT_NEAR(drags.back().y, 60, 1);
    EXPECT_NEAR(drags.back().dx, 100, 1);
    EXPECT_NEAR(drags.back().dy, 50, 1);
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/canvas-input.png"));
}

TEST_F(CanvasInput, APressTakesTheFocusAndLeavingReportsIt)
{
    ASSERT_TRUE(testing::click(widget(canvas), 100, 100));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Focus>(NODE).empty(); }));
    EXPECT_TRUE(all<ev::Focus>(NODE).back().gained);
    gtk.focus(other, NodeId::from_parts(1, 51), true);
    ASSERT_TRUE(pump_until([&] { return all<ev::Focus>(NODE).size() == 2; }));
    EXPECT_FALSE(all<ev::Focus>(NODE).back().gained);
}

TEST_F(CanvasInput, KeysFollowTheNodeRegistration)
{
    focus_canvas();
    // Not registered: nothing.
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Left }));
    testing::pump_for(100ms);
    EXPECT_TRUE(keys().empty());

    // Keys without typed text: named keys and digits, never letters.
    zub_spec::keys::mark(NODE);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Shift_L, GDK_KEY_Left }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_a }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_7 }));
    ASSERT_TRUE(pump_until([&] { return keys().size() >= 2; }));
    testing::pump_for(100ms);
    EXPECT_EQ(keys(), (std::vector<KeyEvent> { { "ArrowLeft", std::nullopt, KeyEvent::SHIFT },
                                               { "7", std::nullopt, 0 } }));

    // Typed text: characters named after their key, named keys as names.
    events.clear();
    zub_spec::keys::mark_text(NODE);
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_a }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Shift_L, GDK_KEY_b }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Return }));
    ASSERT_TRUE(pump_until([&] { return keys().size() >= 3; }));
    EXPECT_EQ(keys(), (std::vector<KeyEvent> { { "a", "a", 0 }, { "B", "B", KeyEvent::SHIFT },
                                               { "Enter", std::nullopt, 0 } }));
}

TEST_F(CanvasInput, ACompositionIsCommittedAsOneKeyEventAndDiscardedWithTheFocus)
{
    zub_spec::keys::mark(NODE);
    zub_spec::keys::mark_text(NODE);
    focus_canvas();
    // The built-in method's hexadecimal entry: Ctrl+Shift+U, the digits, then space.
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_u }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_e }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_9 }));
    ASSERT_TRUE(pump_until([&] { return canvas_marked_text(widget(canvas)).has_value(); }));
    testing::pump_for(50ms);
    EXPECT_NE(canvas_marked_text(widget(canvas))->find("e9"), std::string::npos);
    EXPECT_TRUE(keys().empty()) << "the composition is not the engine's";
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_space }));
    ASSERT_TRUE(pump_until([&] { return !keys().empty(); }));
    ASSERT_EQ(keys().size(), 1u);
    EXPECT_EQ(keys()[0].text, std::optional<std::string>("\u00e9"));
    EXPECT_FALSE(canvas_marked_text(widget(canvas)));

    // Leaving in the middle of a composition drops it.
    events.clear();
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_u }));
    ASSERT_TRUE(testing::press_keys({ GDK_KEY_4 }));
    ASSERT_TRUE(pump_until([&] { return canvas_marked_text(widget(canvas)).has_value(); }));
    gtk.focus(other, NodeId::from_parts(1, 51), true);
    ASSERT_TRUE(pump_until([&] { return !all<ev::Focus>(NODE).empty(); }));
    EXPECT_FALSE(all<ev::Focus>(NODE).back().gained);
    EXPECT_FALSE(canvas_marked_text(widget(canvas)));
    testing::pump_for(100ms);
    EXPECT_TRUE(keys().empty());
}

} // namespace
} // namespace zub_toolkit_gtk
