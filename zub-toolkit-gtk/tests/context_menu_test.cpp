// Context menus: a secondary click opens the innermost view's menu at the
// pointer, a per-point function that answers nothing ends the search, and
// choosing an entry reports its action as a menu command.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>

#include "app.hpp"
#include "lists/lists.hpp"
#include "menu_entry.hpp"
#include "menus/context_menu.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_spec::MenuItem;
using zub_spec::NodeId;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;


void close_menu()
{
    if (GtkWidget* m = menus::open_menu())
        gtk_popover_popdown(GTK_POPOVER(m));
    pump_until([] { return menus::open_menu() == nullptr; });
}

TEST(ContextMenus, TheInnermostMenuOpensAtThePointerAndItsEntryReportsItsAction)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.width = 480;
    options.height = 360;
    zub_spec::Handle outer;
    zub_spec::Handle inner;
    std::vector<zub_geometry::Point> asked;
    app.run(
        gtk, options,
        [&](Gtk& g) {
            outer = g.realize("zub.container", props::ContainerProps { zub_geometry::Color { 0.85, 0.9, 1, 1 }, 0, false, true },
                              NodeId::from_parts(1, 80));
            inner = g.realize("zub.container", props::ContainerProps { zub_geometry::Color { 1, 0.85, 0.7, 1 }, 0, false, true },
                              NodeId::from_parts(1, 81));
            g.insert(app.root, outer, 0);
            g.set_frame(outer, { 0, 0, 480, 360 }, nullptr);
            g.insert(outer, inner, 0);
            g.set_frame(inner, { 40, 40, 200, 120 }, nullptr);
            g.set_context_menu(outer, NodeId::from_parts(1, 80),
                               { MenuItem::item("Outer", 7), MenuItem::separator(), MenuItem::item("Other", 8) });
            // Only the upper half of the inner view has a menu.
            g.set_context_menu_fn(inner, NodeId::from_parts(1, 81), [&asked](zub_geometry::Point p) {
                asked.push_back(p);
                return p.y < 60 ? std::vector<MenuItem> { MenuItem::item("Rename", 42), MenuItem::item("Delete", 43) }
                                : std::vector<MenuItem> {};
            });
        },
        [&](Gtk&) {
            GtkWidget* in = testing::widget(inner);
            GtkWidget* out = testing::widget(outer);
            ASSERT_TRUE(testing::click(in, 30, 20, 0ms, 3));
            ASSERT_TRUE(pump_until([] { return testing::open_menu_entry("Rename") != nullptr; })) << "the inner menu opens";
            ASSERT_FALSE(asked.empty());
            EXPECT_NEAR(asked.back().x, 30, 0.5);
            EXPECT_NEAR(asked.back().y, 20, 0.5) << "the function is asked at the point in its own view";
            EXPECT_EQ(testing::open_menu_entry("Outer"), nullptr) << "the outer menu does not show with it";
            ASSERT_TRUE(testing::wait_for_frame(menus::open_menu()));
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/context-menu.png"));
            GtkWidget* rename = testing::open_menu_entry("Rename");
            ASSERT_TRUE(testing::click(rename, 5, gtk_widget_get_height(rename) / 2.0));
            ASSERT_TRUE(pump_until([&] { return !app.all<ev::MenuCommand>().empty(); }));
            EXPECT_EQ(app.all<ev::MenuCommand>()[0].action, 42u);
            ASSERT_TRUE(pump_until([] { return menus::open_menu() == nullptr; })) << "choosing closes the menu";

            // Where the function answers nothing there is no menu, not even the outer one.
            ASSERT_TRUE(testing::click(in, 30, 100, 0ms, 3));
            testing::pump_for(300ms);
            EXPECT_EQ(menus::open_menu(), nullptr);

            // Outside the inner view the outer view's fixed menu opens.
            ASSERT_TRUE(testing::click(out, 400, 300, 0ms, 3));
            ASSERT_TRUE(pump_until([] { return testing::open_menu_entry("Outer") != nullptr; }));
            close_menu();

            // An empty fixed menu removes it.
            gtk.set_context_menu(outer, NodeId::from_parts(1, 80), {});
            ASSERT_TRUE(testing::click(out, 400, 300, 0ms, 3));
            testing::pump_for(300ms);
            EXPECT_EQ(menus::open_menu(), nullptr);
            EXPECT_EQ(app.all<ev::MenuCommand>().size(), 1u);
        });
    EXPECT_TRUE(app.ran);
}

TEST(ContextMenus, ATreeRowAsksTheDriverForItsMenu)
{
    Gtk gtk;
    testing::App app;
    zub_spec::WindowOptions options;
    options.width = 480;
    options.height = 360;
    zub_spec::Handle tree;
    std::vector<std::uint64_t> asked;
    app.run(
        gtk, options,
        [&](Gtk& g) {
            tree = g.realize("zub.tree", props::TreeProps {}, NodeId::from_parts(1, 82));
            g.insert(app.root, tree, 0);
            g.set_frame(tree, { 0, 0, 480, 360 }, nullptr);
            zub_spec::TreeSource s;
            s.child_count = [](std::optional<std::uint64_t> parent) -> std::int64_t { return parent ? 0 : 2; };
            s.child = [](std::optional<std::uint64_t>, std::size_t i) -> std::uint64_t { return i + 1; };
            s.is_expandable = [](std::uint64_t) { return false; };
            s.is_group = [](std::uint64_t) { return false; };
            s.bind = [&g](std::uint64_t token, const zub_spec::Handle& cell) {
                if (gtk_widget_get_first_child(testing::widget(cell)))
                    return;
                auto label = g.adopt(gtk_label_new(("Row " + std::to_string(token)).c_str()));
                g.insert(cell, label, 0);
                g.set_frame(label, { 4, 0, 200, 24 }, nullptr);
            };
            s.recycle = [](const zub_spec::Handle&) {};
            s.layout_size = [](const zub_spec::Handle&, double, double) {};
            s.menu = [&asked](std::uint64_t token) {
                asked.push_back(token);
                return token == 2 ? std::vector<MenuItem> { MenuItem::item("Open Row", 51) } : std::vector<MenuItem> {};
            };
            g.attach_tree(tree, s);
        },
        [&](Gtk&) {
            GtkWidget* w = testing::widget(tree);
            ASSERT_TRUE(pump_until([&] { return lists::tree_expander(w, 2) != nullptr; }));
            GtkWidget* second = lists::tree_expander(w, 2);
            GtkWidget* first = lists::tree_expander(w, 1);
            ASSERT_TRUE(testing::wait_for_frame(w));
            ASSERT_TRUE(testing::click(first, 60, gtk_widget_get_height(first) / 2.0, 0ms, 3));
            testing::pump_for(300ms);
            EXPECT_EQ(menus::open_menu(), nullptr) << "a row whose menu is empty shows none";
            ASSERT_TRUE(testing::click(second, 60, gtk_widget_get_height(second) / 2.0, 0ms, 3));
            ASSERT_TRUE(pump_until([] { return testing::open_menu_entry("Open Row") != nullptr; }));
            EXPECT_EQ(asked, (std::vector<std::uint64_t> { 1, 2 }));
            GtkWidget* open = testing::open_menu_entry("Open Row");
            ASSERT_TRUE(testing::wait_for_frame(menus::open_menu()));
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/tree-row-menu.png"));
            ASSERT_TRUE(testing::click(open, 5, gtk_widget_get_height(open) / 2.0));
            ASSERT_TRUE(pump_until([&] { return !app.all<ev::MenuCommand>().empty(); }));
            EXPECT_EQ(app.all<ev::MenuCommand>()[0].action, 51u);
        });
    EXPECT_TRUE(app.ran);
}

} // namespace
} // namespace zub_toolkit_gtk
