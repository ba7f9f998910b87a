// Taps, long presses, drags and hover reach their nodes through real pointer
// input; a tap never takes a button's own press; cursors.

#include <optional>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "gestures.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::NodeId;
using zub_spec::Phase;
namespace ev = zub_spec::events;

class Gestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 400, 300);
        ASSERT_TRUE(root);
        gtk.set_event_sink(log.sink());
        area = gtk.realize("zub.container", zub_spec::props::ContainerProps {}, AREA);
        gtk.insert(root, area, 0);
        gtk.set_frame(area, { 20, 20, 300, 200 }, nullptr);
        button = gtk.realize("zub.button", zub_spec::props::ButtonProps { {}, "Press" }, BUTTON);
        gtk.insert(area, button, 0);
        gtk.set_frame(button, { 200, 150, 90, 34 }, nullptr);
        ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));
    }
    void TearDown() override { gtk.set_event_sink(nullptr); }

    template <class T>
    std::vector<T> all(NodeId node) const
    {
        return log.all<T>(node);
    }

    static constexpr NodeId AREA = NodeId::from_parts(1, 10);
    static constexpr NodeId BUTTON = NodeId::from_parts(1, 11);
    Gtk gtk;
    zub_spec::Handle root, area, button;
    testing::EventLog log;
};

TEST_F(Gestures, TapsReachTheirNodeButNeverTakeAButtonsPress)
{
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::Tap);
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::Tap); // once is enough
    GtkWidget* a = testing::widget(area);
    ASSERT_TRUE(testing::click(a, 40, 30));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Tap>(AREA).empty(); }));
    testing::pump_for(100ms);
    auto taps = all<ev::Tap>(AREA);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].x, 40, 1);
    EXPECT_NEAR(taps[0].y, 30, 1);

    testing::pump_for(500ms); // past the double-click time
    log.events.clear();
    ASSERT_TRUE(testing::click(testing::widget(button), 20, 12));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Pressed>(BUTTON).empty(); }));
    testing::pump_for(100ms);
    EXPECT_TRUE(all<ev::Tap>(AREA).empty()) << "the button kept its press";
}

TEST_F(Gestures, ATapSaysWhichButtonAndTheSecondaryOneIsNoTap)
{
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::Tap);
    GtkWidget* a = testing::widget(area);
    struct Case {
        unsigned button;
        std::optional<std::uint8_t> tap;
        const char* why;
    };
    const Case cases[] = {
        { 1, 1, "the primary button" },
        { 2, 2, "the middle button, marked as such" },
        { 3, std::nullopt, "the secondary button is the context menu's" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testing::pump_for(500ms); // past the double-click time
        log.events.clear();
        ASSERT_TRUE(testing::click(a, 30, 20, 0ms, c.button));
        if (c.tap) {
            ASSERT_TRUE(pump_until([&] { return !all<ev::Tap>(AREA).empty(); }));
        }
        testing::pump_for(200ms);
        auto taps = all<ev::Tap>(AREA);
        ASSERT_EQ(taps.size(), c.tap ? 1u : 0u);
        if (c.tap) {
            EXPECT_EQ(taps[0].button, *c.tap);
        }
    }
}

TEST_F(Gestures, LongPressDragAndHover)
{
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::LongPress);
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::Drag);
    gtk.enable_gesture(area, AREA, zub_spec::GestureKind::Hover);
    GtkWidget* a = testing::widget(area);

    ASSERT_TRUE(testing::click(a, 50, 50, 900ms));
    ASSERT_TRUE(pump_until([&] { return !all<ev::LongPress>(AREA).empty(); }));
    EXPECT_NEAR(all<ev::LongPress>(AREA)[0].x, 50, 1);

    testing::pump_for(100ms);
    log.events.clear();
    ASSERT_TRUE(testing::drag(a, { 30, 40 }, { 130, 60 }));
    ASSERT_TRUE(pump_until([&] {
        auto d = all<ev::Drag>(AREA);
        return !d.empty() && d.back().phase == Phase::Ended;
    }));
    auto drags = all<ev::Drag>(AREA);
    EXPECT_EQ(drags.front().phase, Phase::Began);
    EXPECT_NEAR(drags.front().x, 30, 1);
    EXPECT_NEAR(drags.back().dx, 100, 2);
    EXPECT_NEAR(drags.back().dy, 20, 2);
    EXPECT_NEAR(drags.back().x, 130, 2);
    EXPECT_GE(drags.size(), 3u);

    // Hover: entering and moving over the area, then leaving it.
    log.events.clear();
    ASSERT_TRUE(testing::move_pointer(testing::widget(root), 370, 280));
    testing::pump_for(50ms);
    log.events.clear();
    ASSERT_TRUE(testing::move_pointer(a, 60, 70));
    ASSERT_TRUE(pump_until([&] { return !all<ev::Hover>(AREA).empty(); }));
    EXPECT_EQ(all<ev::Hover>(AREA).front().phase, Phase::Began);
    ASSERT_TRUE(testing::move_pointer(testing::widget(root), 370, 280));
    ASSERT_TRUE(pump_until([&] { return all<ev::Hover>(AREA).back().phase == Phase::Ended; }));
}

TEST(Cursors, StandardAndNamedCursorsMapToCssNames)
{
    using S = zub_spec::Cursor::Standard;
    struct Case {
        zub_spec::Cursor cursor;
        std::optional<std::string_view> name;
    };
    for (const auto& c : { Case { { S::Default }, "" }, Case { { S::Pointer }, "pointer" },
                           Case { { S::Hidden }, "none" }, Case { { S::ResizeDiagonalUp }, "nesw-resize" },
                           Case { { S::RowResize }, "row-resize" },
                           Case { { zub_spec::Cursor::Named { "disappearingItem" } }, "no-drop" },
                           Case { { zub_spec::Cursor::Named { "no such cursor" } }, std::nullopt } })
        EXPECT_EQ(cursor_name(c.cursor), c.name);

    Gtk gtk;
    auto view = gtk.realize("zub.container", zub_spec::props::ContainerProps {}, NodeId::from_parts(1, 3));
    GtkWidget* w = testing::widget(view);
    gtk.set_cursor(view, { S::Pointer });
    ASSERT_NE(gtk_widget_get_cursor(w), nullptr);
    EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(w)), "pointer");
    gtk.set_cursor(view, { zub_spec::Cursor::Named { "unknown" } });
    EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(w)), "pointer") << "unknown names change nothing";
    gtk.set_cursor(view, { S::Default });
    EXPECT_EQ(gtk_widget_get_cursor(w), nullptr);
}

} // namespace
} // namespace zub_toolkit_gtk
