// The composed pager in a real window: only the state's current page is on
// screen, and a new current page replaces it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/pager/pager.hpp>
#include <zub_reactive/signal.hpp>

#include "engine_window.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_core::tree::RNode;
using zub_pieces::pager::PagerState;

class EnginePager : public testing::EngineWindow {};

TEST_F(EnginePager, OnlyTheCurrentPageIsShown)
{
    ASSERT_EQ(zub_pieces::pager::support(), zub_spec::Support::Emulated) << "GTK composes its pagers";
    auto state = scope.enter([] { return zub_reactive::Signal<PagerState>::create(PagerState { { 0, 1, 2 }, 1, 1 }); });
    auto moving = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode node = scope.enter([&] {
        zub_core::build::BuildCx cx(root);
        return zub_core::build::build(zub_pieces::pager::pager(state, moving)
                                          .page(zub_pieces::leaves::label("First page"))
                                          .page(zub_pieces::leaves::label("Second page"))
                                          .page(zub_pieces::leaves::label("Third page")),
                                      cx);
    });
    settle();
    GtkWidget* pager = view_of(node);
    ASSERT_TRUE(pager);
    ASSERT_TRUE(testing::wait_for_frame(pager));
    auto shown = [&] {
        std::vector<std::string> out;
        for (const char* text : { "First page", "Second page", "Third page" })
            if (testing::find_label(pager, text))
                out.emplace_back(text);
        return out;
    };
    EXPECT_EQ(shown(), std::vector<std::string> { "Second page" });
    EXPECT_EQ(gtk_widget_get_width(pager), 480) << "the pager takes the window";

    state.set(PagerState { { 0, 1, 2 }, 1, 2 });
    settle();
    ASSERT_TRUE(testing::pump_until([&] { return shown() == std::vector<std::string> { "Third page" }; }));
    ASSERT_TRUE(testing::wait_for_frame(pager));
    testing::pump_for(std::chrono::milliseconds(500)); // the display shows a painted frame a little later
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/pager.png"));
}

} // namespace
} // namespace zub_toolkit_gtk
