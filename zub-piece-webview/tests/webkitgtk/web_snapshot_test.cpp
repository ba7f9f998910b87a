// A window snapshot of a loaded web page shows the page's pixels at the web
// view's frame, on the real engine (its process draws the page apart from
// the window).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include <zub_core/tree/access.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace webkitgtk_test {
namespace {

using zub_reactive::AnyBinding;
using zub_reactive::Signal;

std::array<int, 4> pixel(const zub_spec::NativeSnapshot& shot, std::uint32_t x, std::uint32_t y)
{
    const auto& b = *shot.bytes();
    std::size_t i = (std::size_t { y } * shot.width() + x) * 4;
    return { b[i], b[i + 1], b[i + 2], b[i + 3] };
}

bool near(std::array<int, 4> got, std::array<int, 3> want)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > 3)
            return false;
    return got[3] == 255;
}

std::string save_png(const zub_spec::NativeSnapshot& shot, const std::string& name)
{
    std::filesystem::path path = std::filesystem::path(ZUB_GTK_WEB_SHOT_DIR) / (name + ".png");
    std::filesystem::create_directories(path.parent_path());
    GBytes* bytes = g_bytes_new(shot.bytes()->data(), shot.bytes()->size());
    GdkTexture* t = gdk_memory_texture_new(static_cast<int>(shot.width()), static_cast<int>(shot.height()),
                                           GDK_MEMORY_R8G8B8A8, bytes, std::size_t { shot.width() } * 4);
    g_bytes_unref(bytes);
    bool ok = gdk_texture_save_to_png(t, path.c_str());
    g_object_unref(t);
    return ok ? path.string() : std::string();
}

TEST(WebSnapshot, AWindowSnapshotShowsTheLoadedPage)
{
    Server server;
    server.page("/page", "<html><head><title>Snapshot</title><style>"
                         "body { margin: 0; background: #1e90ff; }"
                         "#box { position: fixed; left: 100px; top: 80px; width: 240px; height: 160px; background: #ff8c00; }"
                         "</style></head><body><div id=box></div><h1 style='margin-left:400px'>Shown</h1></body></html>");
    std::string url = server.url("/page");
    std::optional<Signal<wv::PageState>> state;
    run_app(
        [&] {
            state = Signal<wv::PageState>::create(wv::PageState {});
            auto address = Signal<std::string>::create(url);
            return zub_core::build::AnyPiece(
                wv::WebView(AnyBinding<std::string>::create(address)).page_state(AnyBinding<wv::PageState>::create(*state)));
        },
        [&] {
            ASSERT_TRUE(pump_until([&] {
                auto s = state->get_untracked();
                return s.url == url && s.progress == 1.0 && !s.loading && s.title == "Snapshot";
            }));
            GtkWidget* web = web_view_widget();
            ASSERT_NE(web, nullptr);
            // Once the engine has painted the page on screen, the snapshot must show it too.
            ASSERT_TRUE(pump_until([] {
                auto screen = zub_toolkit_gtk::testing::read_screen();
                return screen && screen->at(400, 500) == std::array<int, 3> { 0x1e, 0x90, 0xff };
            }, std::chrono::seconds(60)));

            graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
            GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(web));
            GtkWidget* content = gtk_window_get_child(GTK_WINDOW(root));
            ASSERT_TRUE(gtk_widget_compute_point(web, content, &origin, &at));

            auto shot = zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { return tree.snapshot(); });
            ASSERT_TRUE(shot.is_ok()) << shot.error();
            const auto& image = shot.value();
            std::string saved = save_png(image, "web-snapshot");
            EXPECT_FALSE(saved.empty());
            ASSERT_GE(image.width(), 800u);
            ASSERT_GE(image.height(), 600u);
            auto x0 = static_cast<std::uint32_t>(at.x), y0 = static_cast<std::uint32_t>(at.y);
            EXPECT_TRUE(near(pixel(image, x0 + 50, y0 + 400), { 0x1e, 0x90, 0xff })) << "the page's background";
            EXPECT_TRUE(near(pixel(image, x0 + 220, y0 + 160), { 0xff, 0x8c, 0x00 })) << "the box at its place in the page";
            EXPECT_TRUE(near(pixel(image, x0 + 90, y0 + 160), { 0x1e, 0x90, 0xff })) << "left of the box";
            EXPECT_TRUE(near(pixel(image, x0 + 350, y0 + 160), { 0x1e, 0x90, 0xff })) << "right of the box";
        });
}

} // namespace
} // namespace webkitgtk_test
