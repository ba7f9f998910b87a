// Snapshots of windows and views, and their exact error texts.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <zub_spec/props.hpp>

#include "window.hpp"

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
    GdkTexture* t = gdk_memory_texture_new(static_cast<int>(shot.width()), static_cast<int>(shot.height()),
                                           GDK_MEMORY_R8G8B8A8, bytes, std::size_t { shot.width() } * 4);
    g_bytes_unref(bytes);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(gdk_texture_save_to_png(t, path));
    g_object_unref(t);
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

} // namespace
} // namespace zub_toolkit_gtk
