// The composed sidebars of the piece library on this backend: the section
// sidebar's outline and the reorder sidebar's list, their rows showing
// tinted resource images, a file's own image, the progress ring and the
// spinner, and a row's context menu opened with a secondary click.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/nav/selector.hpp>
#include <zub_pieces/nav/sidebars.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "image_fixtures.hpp"
#include "menu_entry.hpp"
#include "menus/context_menu.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;
using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
namespace nav = zub_pieces::nav;
namespace fs = std::filesystem;


// Every mapped picture at or below `w` that shows a paintable.
void pictures(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (GTK_IS_PICTURE(w) && gtk_widget_get_mapped(w) && gtk_picture_get_paintable(GTK_PICTURE(w)))
        out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        pictures(c, out);
}

void write_png(const fs::path& path, const testing::PixelFn& pixel)
{
    testing::Bytes png = testing::pixbuf_encoded("png", 32, 32, pixel);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

class ComposedSidebar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A disc as the template shape; a file with colours of its own.
        write_png(dir / "disc.png", [](std::uint32_t x, std::uint32_t y) -> testing::Rgba {
            const int dx = static_cast<int>(x) - 16, dy = static_cast<int>(y) - 16;
            return dx * dx + dy * dy < 100 ? testing::Rgba { 0, 0, 0, 255 } : testing::Rgba { 0, 0, 0, 0 };
        });
        write_png(dir / "photo.png", [](std::uint32_t x, std::uint32_t y) -> testing::Rgba {
            return { static_cast<std::uint8_t>(x * 8), 160, static_cast<std::uint8_t>(y * 8), 255 };
        });
        setenv("ZUB_IMAGE_ROOT", dir.c_str(), 1);

    }
    void TearDown() override
    {
        unsetenv("ZUB_IMAGE_ROOT");
    }

    std::shared_ptr<nav::SelItems> items(std::vector<zub_spec::MenuItem> inbox_menu)
    {
        const std::string photo = (dir / "photo.png").string();
        std::vector<nav::ItemSource> list;
        list.emplace_back(nav::item("inbox", "Inbox").icon("disc").icon_tint({ 0.85, 0.1, 0.1, 1 }).menu(std::move(inbox_menu)));
        list.emplace_back(nav::item("sync", "Sync").icon(photo).caption("busy"));
        list.emplace_back(nav::item("books", "Books")
                              .icon("disc")
                              .icon_tint({ 0.1, 0.6, 0.2, 1 })
                              .second_icon("disc", zub_geometry::Color { 0.9, 0.6, 0, 1 })
                              .section(std::string("library"), "Library"));
        list.emplace_back(nav::item("notes", "Notes").caption("3"));
        return nav::SelItems::make(std::move(list), {});
    }
    // Runs the backend's application with a tree that owns it: `launch`
    // builds into the tree's root, `body` runs once the window shows.
    void run(const std::function<void()>& launch, const std::function<void()>& body)
    {
        auto owned = std::make_unique<Gtk>();
        gtk = owned.get();
        testing::RunDeadline deadline(*gtk, std::chrono::seconds(90));
        zub_spec::WindowOptions options;
        options.width = 520;
        options.height = 300;
        gtk->run(*gtk, options, [&](zub_spec::Toolkit& toolkit, const zub_spec::Handle& r) {
            window = r;
            zub_reactive::install_main_poster([g = gtk](zub_reactive::Job job) { g->post(std::move(job)); });
            zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(owned), r, 520, 300));
            toolkit.set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
            root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
            scope = zub_reactive::Scope::root().create_child();
            scope.enter(launch);
            settle();
            gtk->post([&] {
                GtkWidget* top = testing::widget(window);
                if (pump_until([&] { return gtk_widget_get_mapped(top); }) && testing::wait_for_frame(top)) {
                    ran = true;
                    body();
                }
                gtk->quit_app();
            });
        });
        scope.dispose();
        zub_reactive::flush_sync();
        // The backend goes with the tree, after its run.
        zub_core::tree::uninstall_tree();
    }
    void settle()
    {
        zub_reactive::flush_sync();
        zub_core::tree::with_tree([this](TreeOps& t) {
            t.set_root_size(root, 520, 300);
            t.layout_if_needed();
        });
    }

    // Resource images live in a private directory of the test.
    zub_base::testing::TempDir scratch { "zub-sidebar" };
    fs::path dir = scratch.path();
    Gtk* gtk = nullptr;
    zub_spec::Handle window;
    RNode root;
    zub_reactive::Scope scope;
    bool ran = false;
};

TEST_F(ComposedSidebar, RowsShowTheirImagesAndProgressAndOpenTheirMenus)
{
    auto chosen = std::make_shared<int>(0);
    auto launch = [&] {
        auto selection = zub_reactive::Signal<std::string>::create("inbox");
        auto collapsed = zub_reactive::Signal<std::set<std::string>>::create({});
        auto menu = zub_pieces::menus::lower_menu_scoped(
            { zub_pieces::menus::menu_entry("Mark All Read").action([chosen] { ++*chosen; }),
              zub_pieces::menus::menu_entry("Mute") });
        nav::ProgressSource progress([] {
            return std::vector<std::pair<std::string, std::optional<double>>> { { "inbox", 0.6 }, { "sync", std::nullopt },
                                                                                 { "books", 0.25 } };
        });
        auto rules = nav::SidebarDrag::reorder({ [](const nav::Key&) { return true; }, [](nav::Key, nav::Key) {} });
        using zub_pieces::decorators::Decorated;
        auto both = zub_pieces::containers::row(
            Decorated(nav::section_sidebar(nav::selection_port(selection), items(menu),
                                           zub_reactive::AnyBinding<std::set<std::string>>::create(collapsed), {}, progress))
                .frame(260.0, 300.0),
            Decorated(nav::reorder_sidebar(nav::selection_port(selection), items(menu), rules, progress)).frame(260.0, 300.0));
        zub_core::build::BuildCx cx(root);
        zub_core::build::build(std::move(both), cx);
    };
    auto body = [&] {
        GtkWidget* top = testing::widget(window);
        // Three rows of each sidebar have a leading image, one a trailing image too.
        std::vector<GtkWidget*> shown;
        ASSERT_TRUE(pump_until([&] {
            shown.clear();
            pictures(top, shown);
            return shown.size() >= 8;
        })) << shown.size() << " pictures";
        for (GtkWidget* picture : shown) {
            EXPECT_EQ(gtk_widget_get_width(picture), 20);
            EXPECT_EQ(gtk_widget_get_height(picture), 20);
        }
        EXPECT_NE(testing::find_widget(top, GTK_TYPE_SPINNER), nullptr) << "the row whose progress has no fraction";
        ASSERT_TRUE(testing::wait_for_frame(top));
        ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/composed-sidebars.png"));

        // A secondary click on the Inbox row opens its menu at the pointer.
        GtkWidget* inbox = testing::find_label(top, "Inbox");
        ASSERT_NE(inbox, nullptr);
        ASSERT_TRUE(testing::click(inbox, 10, gtk_widget_get_height(inbox) / 2.0, 0ms, 3));
        ASSERT_TRUE(pump_until([] { return testing::open_menu_entry("Mark All Read") != nullptr; }));
        EXPECT_NE(testing::open_menu_entry("Mute"), nullptr);
        ASSERT_TRUE(testing::wait_for_frame(menus::open_menu()));
        ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/sidebar-row-menu.png"));
        GtkWidget* mark = testing::open_menu_entry("Mark All Read");
        ASSERT_TRUE(testing::click(mark, 5, gtk_widget_get_height(mark) / 2.0));
        ASSERT_TRUE(pump_until([&] { return *chosen == 1; })) << "the entry's action runs";
        ASSERT_TRUE(pump_until([] { return menus::open_menu() == nullptr; }));

        // A row without menu items opens nothing.
        GtkWidget* notes = testing::find_label(top, "Notes");
        ASSERT_NE(notes, nullptr);
        ASSERT_TRUE(testing::click(notes, 10, gtk_widget_get_height(notes) / 2.0, 0ms, 3));
        testing::pump_for(300ms);
        EXPECT_EQ(menus::open_menu(), nullptr);
    };
    run(launch, body);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace zub_toolkit_gtk
