// Frame requests of the engine's frame clock on the widget's GdkFrameClock.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/frame.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::FrameStamp;

class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::open_mapped_window(gtk, 200, 200);
        ASSERT_TRUE(root);
    }
    Gtk gtk;
    zub_spec::Handle root;
};

TEST_F(Frames, OneRequestDeliversOneStampAndLetsTheSourceGo)
{
    std::vector<FrameStamp> stamps;
    auto cancel = frame::request(root, [&](const FrameStamp& s) { stamps.push_back(s); });
    EXPECT_EQ(frame::pending_sources(), 1u);
    ASSERT_TRUE(pump_until([&] { return !stamps.empty(); }));
    testing::pump_for(100ms);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_GT(stamps[0].timestamp, 0);
    if (stamps[0].target) {
        EXPECT_GE(*stamps[0].target, stamps[0].timestamp);
    }
    EXPECT_EQ(frame::pending_sources(), 0u);
    cancel(); // after delivery: nothing left to withdraw
}

TEST_F(Frames, ALaterRequestReplacesThePendingOneAndCancellingWithdraws)
{
    int first = 0, second = 0;
    auto cancel_first = frame::request(root, [&](const FrameStamp&) { ++first; });
    auto cancel_second = frame::request(root, [&](const FrameStamp&) { ++second; });
    ASSERT_TRUE(pump_until([&] { return second == 1; }));
    testing::pump_for(100ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    cancel_first();

    int third = 0;
    auto cancel_third = frame::request(root, [&](const FrameStamp&) { ++third; });
    cancel_third();
    EXPECT_EQ(frame::pending_sources(), 0u);
    testing::pump_for(150ms);
    EXPECT_EQ(third, 0);
}

TEST_F(Frames, RequestingAgainFromTheCallbackKeepsFramesComing)
{
    std::vector<double> times;
    std::function<void(const FrameStamp&)> again = [&](const FrameStamp& s) {
        times.push_back(s.timestamp);
        if (times.size() < 4)
            frame::request(root, [&](const FrameStamp& t) { again(t); });
    };
    frame::request(root, [&](const FrameStamp& s) { again(s); });
    ASSERT_TRUE(pump_until([&] { return times.size() == 4; }));
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]);
    testing::pump_for(100ms);
    EXPECT_EQ(times.size(), 4u);
    EXPECT_EQ(frame::pending_sources(), 0u);
}

TEST_F(Frames, AViewWithoutAFrameClockGetsOneStampAfterAnInterval)
{
    auto loose = gtk.realize("zub.container", zub_spec::props::ContainerProps {}, zub_spec::NodeId::from_parts(1, 2));
    int delivered = 0;
    auto cancel = frame::request(loose, [&](const FrameStamp& s) {
        ++delivered;
        EXPECT_FALSE(s.target.has_value());
    });
    ASSERT_TRUE(pump_until([&] { return delivered == 1; }));
    testing::pump_for(100ms);
    EXPECT_EQ(delivered, 1);

    int withdrawn = 0;
    auto cancel_again = frame::request(loose, [&](const FrameStamp&) { ++withdrawn; });
    cancel_again();
    testing::pump_for(100ms);
    EXPECT_EQ(withdrawn, 0);
}

} // namespace
} // namespace zub_toolkit_gtk
