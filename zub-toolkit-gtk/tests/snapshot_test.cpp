// Snapshots of windows and views, and their exact error texts.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_base/g_object.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

namespace zub_toolkit_gtk {
namespace {

using zub_spec::NodeId;
namespace props = zub_spec::props;

std::array<int, 4> pixel(const zub_spec::NativeSnapshot& shot, std::uint32_t x, std::uint32_t y)
{
    const auto& b = *shot.bytes();
    std::size_t i = (std::size_t { y } * shot.width() + x) * 4;
    return { b[i], b[i + 1], b[i + 2], b[i + 3] };
}

void save_png(const zub_spec::NativeSnapshot& shot, const char* path)
{
    GBytes* bytes = g_bytes_new(shot.bytes()->data(), shot.bytes()->size());
    auto t
        = zub_base::adopt_object(gdk_memory_texture_new(static_cast<int>(shot.width()), static_cast<int>(shot.height()),
                                                        GDK_MEMORY_R8G8B8A8, bytes, std::size_t { shot.width() } * 4));
    g_bytes_unref(bytes);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(gdk_texture_save_to_png(t.get(), path));
}

TEST(Snapshots, AViewAndItsWindowAsPixelsWithExactErrors)
{
    Gtk gtk;
    // No main window: the fixed text.
    auto none = gtk.snapshot_window();
    ASSERT_FALSE(none.is_ok());
    EXPECT_EQ(none.error(), "no window content");
    EXPECT_EQ(gtk.snapshot_window_chrome().error(), "no window content");

    auto loose = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 1));
    auto outside = gtk.snapshot_window_of(loose);
    ASSERT_FALSE(outside.is_ok());
    EXPECT_EQ(outside.error(), "view is not in a window");

    auto root = testing::open_mapped_window(gtk, 320, 240);
    ASSERT_TRUE(root);
    auto panel = gtk.realize("zub.container", props::ContainerProps { zub_geometry::Color { 0, 0.5, 1, 1 }, 0, false, true },
                             NodeId::from_parts(1, 2));
    gtk.insert(root, panel, 0);
    gtk.set_frame(panel, { 20, 20, 100, 50 }, nullptr);
    auto hidden = gtk.realize("zub.container", props::ContainerProps {}, NodeId::from_parts(1, 3));
    gtk.insert(root, hidden, 1);
    ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));

    auto shot = gtk.snapshot_window_of(panel);
    ASSERT_TRUE(shot.is_ok()) << shot.error();
    EXPECT_EQ(shot.value().width(), 100u);
    EXPECT_EQ(shot.value().height(), 50u);
    auto p = pixel(shot.value(), 50, 25);
    EXPECT_NEAR(p[0], 0, 2);
    EXPECT_NEAR(p[1], 128, 2);
    EXPECT_NEAR(p[2], 255, 2);
    EXPECT_EQ(p[3], 255);

    auto whole = gtk.snapshot_window_of(root);
    ASSERT_TRUE(whole.is_ok());
    save_png(whole.value(), ZUB_GTK_SHOT_DIR "/snapshot-window.png");
    auto q = pixel(whole.value(), 30, 30);
    EXPECT_NEAR(q[2], 255, 2) << "the panel at its frame inside the window's image";

    // A view never shown (no frame, so never mapped at a size).
    gtk_widget_set_visible(testing::widget(hidden), FALSE);
    auto unmapped = gtk.snapshot_window_of(hidden);
    ASSERT_FALSE(unmapped.is_ok());
    EXPECT_EQ(unmapped.error().rfind("window ", 0), 0u);
    EXPECT_NE(unmapped.error().find(" is not on screen"), std::string::npos);
}

// The rounded clips in what a widget draws, found through the nodes that hold others.
int rounded_clips(GskRenderNode* node)
{
    if (!node)
        return 0;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE: {
        int n = 0;
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            n += rounded_clips(gsk_container_node_get_child(node, i));
        return n;
    }
    case GSK_TRANSFORM_NODE: return rounded_clips(gsk_transform_node_get_child(node));
    case GSK_CLIP_NODE: return rounded_clips(gsk_clip_node_get_child(node));
    case GSK_ROUNDED_CLIP_NODE: return 1 + rounded_clips(gsk_rounded_clip_node_get_child(node));
    default: return 0;
    }
}

int rounded_clips_of(GtkWidget* widget)
{
    auto paintable = zub_base::adopt_object(gtk_widget_paintable_new(widget));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    int n = rounded_clips(node);
    if (node)
        gsk_render_node_unref(node);
    return n;
}

// A rounded container clips its content only where the content reaches its
// corners: content inside the outline is drawn without a clip, which GL
// renderers would draw offscreen.
TEST(Snapshots, RoundedContainersClipOnlyContentThatReachesTheCorners)
{
    Gtk gtk;
    auto root = testing::open_mapped_window(gtk, 320, 240);
    ASSERT_TRUE(root);
    const zub_geometry::Color white { 1, 1, 1, 1 };
    const zub_geometry::Color blue { 0, 0, 1, 1 };
    struct Case {
        const char* what;
        zub_geometry::Rect child;
        int clips; // the fill's own, and one around the content when it reaches past the outline
    };
    const Case cases[] = {
        { "content inside the outline", { 20, 20, 60, 40 }, 1 },
        { "content over the whole frame", { 0, 0, 100, 80 }, 2 },
        { "content past the frame", { -10, -10, 120, 100 }, 2 },
    };
    int id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto card = gtk.realize("zub.container", props::ContainerProps { white, 16, true }, NodeId::from_parts(1, id++));
        gtk.insert(root, card, 0);
        gtk.set_frame(card, { 40, 40, 100, 80 }, nullptr);
        auto content = gtk.realize("zub.container", props::ContainerProps { blue, 0, false }, NodeId::from_parts(1, id++));
        gtk.insert(card, content, 0);
        gtk.set_frame(content, c.child, nullptr);
        ASSERT_TRUE(testing::wait_for_frame(testing::widget(root)));

        EXPECT_EQ(rounded_clips_of(testing::widget(card)), c.clips);
        auto shot = gtk.snapshot_window_of(card);
        ASSERT_TRUE(shot.is_ok()) << shot.error();
        save_png(shot.value(), (std::string(ZUB_GTK_SHOT_DIR "/rounded-") + std::to_string(id) + ".png").c_str());
        // The corner is outside the outline: never the content's blue.
        auto corner = pixel(shot.value(), 1, 1);
        EXPECT_FALSE(corner[2] > 200 && corner[0] < 50) << "corner " << corner[0] << "," << corner[1] << "," << corner[2];
        // The middle shows the content.
        auto middle = pixel(shot.value(), 50, 40);
        EXPECT_NEAR(middle[2], 255, 2);
        EXPECT_NEAR(middle[0], 0, 2);
        gtk.remove(root, card);
    }
}

} // namespace
} // namespace zub_toolkit_gtk
