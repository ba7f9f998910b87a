// What the backend keeps for views that are still on screen when the loop
// ends: the tree drops the toolkit without releasing them, and what is left
// of them must go then, or with the main thread's own state, never after it
// at the process's exit, where their widgets' last signals and the
// application's closures would find that state destroyed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "list_support.hpp"
#include "lists/lists.hpp"

namespace zub_toolkit_gtk {
namespace {

using testing::pump_until;
using zub_spec::NodeId;
namespace props = zub_spec::props;

// A list whose node is never released: the toolkit goes first, as when the
// tree is dropped once the loop has returned. Its rows' widgets go with it.
TEST(ToolkitEnd, AListStillOnScreenGoesWithTheToolkitAndTakesItsRows)
{
    testing::FakeRows rows;
    rows.titles = { "One", "Two", "Three" };
    bool row_destroyed = false;
    {
        Gtk gtk;
        rows.gtk = &gtk;
        zub_spec::Handle root = testing::open_mapped_window(gtk, 480, 360);
        ASSERT_TRUE(root);
        zub_spec::Handle list = gtk.realize("zub.list", props::ListProps {}, NodeId::from_parts(1, 60));
        gtk.insert(root, list, 0);
        gtk.set_frame(list, { 0, 0, 480, 360 }, nullptr);
        gtk.attach_list(list, rows.source());
        GtkWidget* w = testing::widget(list);
        ASSERT_TRUE(pump_until([&] { return lists::list_cell(w, 0) != nullptr; }));
        g_signal_connect(lists::list_cell(w, 0), "destroy",
                         G_CALLBACK(+[](GtkWidget*, gpointer destroyed) { *static_cast<bool*>(destroyed) = true; }),
                         &row_destroyed);
        list.reset();
        root.reset();
    }
    EXPECT_TRUE(row_destroyed) << "a row's widget outlives the toolkit that showed it";
}

// A plain flag: it outlives every destructor of the process.
bool builder_destroyed = false;

// Stands for the thread's own state, made before any view: when it goes,
// the functions the application gave for its views must be gone already.
struct ThreadState {
    ~ThreadState()
    {
        if (builder_destroyed)
            return;
        std::fputs("a context menu's function outlived the thread's state\n", stderr);
        std::fflush(stderr);
        std::_Exit(3);
    }
};

ThreadState& thread_state()
{
    thread_local ThreadState state;
    return state;
}

struct Witness {
    ~Witness() { builder_destroyed = true; }
};

// A view with a menu function on screen; then the toolkit goes as the tree
// drops it once the loop has returned, and the process exits.
[[noreturn]] void leave_a_menu_on_screen_and_exit()
{
    thread_state();
    std::optional<Gtk> gtk;
    gtk.emplace();
    zub_spec::Handle root = testing::open_mapped_window(*gtk, 480, 360);
    if (!root)
        std::_Exit(4);
    zub_spec::Handle view = gtk->realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 61));
    gtk->insert(root, view, 0);
    gtk->set_frame(view, { 0, 0, 480, 360 }, nullptr);
    gtk->set_context_menu_fn(
        view, NodeId::from_parts(1, 61),
        [witness = std::make_shared<Witness>()](zub_geometry::Point) { return std::vector<zub_spec::MenuItem> {}; });
    view.reset();
    root.reset();
    gtk.reset();
    std::exit(0);
}

TEST(ToolkitEndDeathTest, AMenuFunctionLeftOnScreenGoesBeforeTheMainThreadsState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(leave_a_menu_on_screen_and_exit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zub_toolkit_gtk
