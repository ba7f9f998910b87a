// What the backend keeps for views that are still on screen when the loop
// ends: the tree drops the toolkit without releasing them, and what is left
// of them must go with the main thread's own state, not after it at the
// process's exit, where their widgets' last signals and the application's
// closures would find that state destroyed.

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

// Plain flags: they outlive every destructor of the process.
bool row_destroyed = false;
bool builder_destroyed = false;

// Stands for the thread's own state, made before any view: when it goes,
// whatever was kept for the views must be gone already.
struct ThreadState {
    ~ThreadState()
    {
        if (!row_destroyed)
            std::fputs("a list row's widget outlived the thread's state\n", stderr);
        if (!builder_destroyed)
            std::fputs("a context menu's function outlived the thread's state\n", stderr);
        std::fflush(stderr);
        if (!row_destroyed || !builder_destroyed)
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

// A list with rows and a view with a menu function on screen; then the
// toolkit goes as the tree drops it once the loop has returned, and the
// process exits.
[[noreturn]] void leave_views_on_screen_and_exit()
{
    thread_state();
    // Never freed: the list's source calls into it for as long as the list lives.
    auto* rows = new testing::FakeRows;
    rows->titles = { "One", "Two", "Three" };
    std::optional<Gtk> gtk;
    gtk.emplace();
    rows->gtk = &*gtk;
    zub_spec::Handle root = testing::open_mapped_window(*gtk, 480, 360);
    if (!root)
        std::_Exit(4);
    zub_spec::Handle list = gtk->realize("zub.list", props::ListProps {}, NodeId::from_parts(1, 60));
    gtk->insert(root, list, 0);
    gtk->set_frame(list, { 0, 0, 480, 300 }, nullptr);
    gtk->attach_list(list, rows->source());
    GtkWidget* w = testing::widget(list);
    if (!pump_until([&] { return lists::list_cell(w, 0) != nullptr; }))
        std::_Exit(5);
    g_signal_connect(lists::list_cell(w, 0), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { row_destroyed = true; }),
                     nullptr);

    zub_spec::Handle view = gtk->realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 61));
    gtk->insert(root, view, 1);
    gtk->set_frame(view, { 0, 300, 480, 60 }, nullptr);
    gtk->set_context_menu_fn(
        view, NodeId::from_parts(1, 61),
        [witness = std::make_shared<Witness>()](zub_geometry::Point) { return std::vector<zub_spec::MenuItem> {}; });

    // As the tree goes once the loop has returned: its handles, then the
    // toolkit, and no view is released first.
    view.reset();
    list.reset();
    root.reset();
    gtk.reset();
    std::exit(0);
}

TEST(ExitDeathTest, ViewsLeftOnScreenGoBeforeTheMainThreadsState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(leave_views_on_screen_and_exit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zub_toolkit_gtk
