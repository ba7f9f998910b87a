// A native list whose rows the engine builds: the list piece over a signal
// of titles, on a tree that owns this backend. GTK binds the rows it shows
// while the engine reloads the list from inside its own pass, when the
// engine cannot build them; those rows get their content on the next turn.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/structure/list.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>

#include "list_support.hpp"
#include "lists/lists.hpp"
#include "engine_window.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
using Titles = std::vector<std::string>;
namespace structure = zub_pieces::structure;

class EngineList : public testing::EngineWindow {
protected:
    RNode build_list(zub_reactive::Signal<Titles> titles)
    {
        auto piece = structure::list(structure::items([titles] { return titles.get(); },
                                                      [](const std::string& s) { return s; }),
                                     [](structure::ItemSlot<std::string, std::string> slot) {
                                         return zub_pieces::leaves::label([slot] { return slot.item.get(); });
                                     })
                         .row_height(structure::RowHeight::fixed_at(30));
        RNode node = scope.enter([&] {
            zub_core::build::BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
        settle();
        return node;
    }
    // Every cell GTK shows holds the title of the row it stands at.
    ::testing::AssertionResult rows_match(GtkWidget* list, const Titles& titles)
    {
        auto shown = lists::list_view(list);
        if (shown.unbound)
            return ::testing::AssertionFailure() << shown.unbound << " cells wait for their content";
        std::size_t checked = 0;
        for (std::size_t row = 0; row < titles.size(); ++row) {
            GtkWidget* cell = lists::list_cell(list, row);
            // A cell far from the viewport waits hidden for its content.
            if (!cell || gtk_widget_get_opacity(cell) == 0)
                continue;
            ++checked;
            std::string text = testing::cell_text(cell);
            if (text != titles[row])
                return ::testing::AssertionFailure() << "row " << row << " shows \"" << text << "\"";
        }
        if (checked == 0)
            return ::testing::AssertionFailure() << "no row is shown";
        return ::testing::AssertionSuccess();
    }

};

Titles numbered(std::string prefix, std::size_t n)
{
    Titles out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

TEST_F(EngineList, RowsBoundWhileTheEngineIsBusyGetTheirContentOnTheNextTurn)
{
    auto titles = scope.enter([] { return zub_reactive::Signal<Titles>::create(numbered("Row ", 10'000)); });
    RNode node = build_list(titles);
    GtkWidget* list = view_of(node);
    ASSERT_TRUE(list);
    ASSERT_TRUE(testing::wait_for_frame(list));
    ASSERT_TRUE(pump_until([&] { return rows_match(list, titles.peek()); })) << rows_match(list, titles.peek()).message();
    EXPECT_EQ(gtk_widget_get_height(list), 360) << "the list fills the window";
    EXPECT_LE(lists::list_view(list).live, 38u) << "rows built for a screenful plus a margin";

    // New titles: the list piece reloads from inside the engine's pass, and
    // GTK binds its rows again at once, before the engine can build them.
    titles.set(numbered("Item ", 10'000));
    zub_reactive::flush_sync();
    auto waiting = lists::list_view(list);
    EXPECT_GT(waiting.unbound, 0u) << "GTK bound rows while the engine was busy";
    for (std::size_t row = 0; row < 10; ++row) {
        GtkWidget* cell = lists::list_cell(list, row);
        if (cell && testing::cell_text(cell) != "Item " + std::to_string(row)) {
            EXPECT_EQ(gtk_widget_get_opacity(cell), 0) << "row " << row << " hides what it showed before";
        }
    }
    ASSERT_TRUE(pump_until([&] { return lists::list_view(list).unbound == 0; }));
    EXPECT_TRUE(rows_match(list, titles.peek()));

    // Scrolling far down reuses the cells for other rows, each with its own title.
    // After GTK has shown the reloaded rows, as a user's scrolling would come.
    ASSERT_TRUE(testing::wait_for_frame(list));
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list));
    gtk_adjustment_set_value(adj, 7'000 * 30);
    ASSERT_TRUE(pump_until([&] {
        return lists::list_cell(list, 7'002) && lists::list_view(list).live <= 38 && rows_match(list, titles.peek());
    }))
        << rows_match(list, titles.peek()).message();
    EXPECT_LE(lists::list_view(list).live, 38u) << "a screenful plus a margin";
    ASSERT_TRUE(testing::wait_for_frame(list));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/engine-list.png"));
}

} // namespace
} // namespace zub_toolkit_gtk
