// The standard list row: what it shows for its properties and how patches
// of single fields add up.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_base/g_object.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "lists/lists.hpp"

namespace zub_toolkit_gtk {
namespace {

using zub_spec::NodeId;
namespace props = zub_spec::props;

TEST(ListItems, ShowOnlyWhatTheyHaveAndPatchesAccumulate)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 360, 200);
    ASSERT_TRUE(root);
    struct Case {
        props::ListItemProps p;
        lists::ListItemLook look;
        const char* why;
    };
    props::ListItemProps full;
    full.title = "Downloads";
    full.subtitle = "3 files";
    full.detail = "1.2 MB";
    full.image = zub_spec::Icon::symbol(zub_spec::Symbol::Folder);
    full.selected = true;
    std::vector<Case> cases {
        { { .title = "Alone" }, { false, "Alone", "", "", false, "Alone" }, "the title line only" },
        { full, { true, "Downloads", "3 files", "1.2 MB", true, "Downloads, 3 files, 1.2 MB" }, "every part" },
        { { .title = "Plain", .detail = "9" }, { false, "Plain", "", "9", false, "Plain, 9" }, "no subtitle" },
    };
    std::vector<zub_spec::Handle> rows;
    double y = 0;
    for (const auto& c : cases) {
        auto row = gtk.realize("zub.list_item", c.p, NodeId::from_parts(1, 90 + static_cast<std::uint32_t>(rows.size())));
        gtk.insert(root, row, rows.size());
        auto size = gtk.measure(row, "zub.list_item", { 360.0, std::nullopt });
        EXPECT_GE(size.height, 28) << c.why;
        gtk.set_frame(row, { 0, y, 360, size.height }, nullptr);
        y += size.height;
        auto look = lists::list_item_look(testing::widget(row));
        ASSERT_TRUE(look) << c.why;
        EXPECT_EQ(look->icon_shown, c.look.icon_shown) << c.why;
        EXPECT_EQ(look->title, c.look.title) << c.why;
        EXPECT_EQ(look->subtitle, c.look.subtitle) << c.why;
        EXPECT_EQ(look->detail, c.look.detail) << c.why;
        EXPECT_EQ(look->checked, c.look.checked) << c.why;
        EXPECT_EQ(look->a11y_label, c.look.a11y_label) << c.why;
        rows.push_back(row);
    }
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(rows[0])));
    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/list-items.png"));

    // A row without an icon takes no room for it: its title starts further left.
    GtkWidget* title_plain = testing::find_widget(testing::widget(rows[0]), GTK_TYPE_LABEL);
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    graphene_point_t at_plain;
    ASSERT_TRUE(gtk_widget_compute_point(title_plain, testing::widget(rows[0]), &origin, &at_plain));
    EXPECT_LT(at_plain.x, 4);

    GtkWidget* w = testing::widget(rows[0]);
    gtk.update(rows[0], "zub.list_item", props::ListItemPatch { props::ListItemPatch::Subtitle { "Second line" } }, nullptr);
    gtk.update(rows[0], "zub.list_item", props::ListItemPatch { props::ListItemPatch::Selected { true } }, nullptr);
    auto look = lists::list_item_look(w);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->title, "Alone") << "a patch changes one field";
    EXPECT_EQ(look->subtitle, "Second line");
    EXPECT_TRUE(look->checked);
    gtk.update(rows[0], "zub.list_item", props::ListItemPatch { props::ListItemPatch::Selected { false } }, nullptr);
    EXPECT_FALSE(lists::list_item_look(w)->checked);
    EXPECT_EQ(lists::list_item_look(w)->subtitle, "Second line") << "the texts stay";

    // Another view is not dressed as a row.
    auto other = zub_base::adopt_object(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))));
    EXPECT_FALSE(lists::list_item_look(other.get()));
}

} // namespace
} // namespace zub_toolkit_gtk
