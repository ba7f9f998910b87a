// Opening a finished download from the library on a desktop where no
// application takes the file's type: the row says so, naming the file.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <zub_base/env.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/library.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

GtkWidget* shown(const std::string& id)
{
    return find_widget([&](GtkWidget* w) { return id == gtk_widget_get_name(w) && gtk_widget_get_mapped(w); });
}

void scenario_unopened()
{
    await_page("Home", "the first page loads");
    std::string file = zub_base::env::get("VELTO_TEST_FILE").value_or("");
    std::string name = fs::path(file).filename().string();
    using zubapp::downloads::Download;
    zubapp::downloads::list_signal().update([&](std::vector<Download>& all) {
        all.insert(all.begin(), Download { 1, name, "http://127.0.0.1/" + name, file, 12, 12, Download::Done {} });
    });
    running_browser()->library_pane.set(zubapp::library::Pane::Downloads);
    GtkWidget* row = nullptr;
    check(pump_until([&] { return (row = shown("download_row:" + name)) != nullptr; }), "the downloads pane lists it");
    note("before " + label_of(shown("download_status:" + name)));
    // The row is clicked once it stands still where it is laid out, as a person's pointer finds it.
    std::optional<std::array<int, 2>> last;
    check(pump_until([&] {
              auto at = zub_toolkit_gtk::testing::screen_point(row, 0, 0);
              bool still = at && at == last;
              last = at;
              pump_for(100ms);
              return still;
          }),
          "the row stands still");
    // Activated as a person does, with a double click.
    if (row) {
        zub_toolkit_gtk::testing::click(row, 20, gtk_widget_get_height(row) / 2.0);
        zub_toolkit_gtk::testing::click(row, 20, gtk_widget_get_height(row) / 2.0);
    }
    std::string failed = "No application can open “" + name + "”.";
    check(pump_until([&] { return label_of(shown("download_status:" + name)) == failed; }, 10s),
          "the row says that nothing opens it: " + label_of(shown("download_status:" + name)));
    note("after " + label_of(shown("download_status:" + name)));
    save_screen("library-download-unopened");
}

const bool registered = [] {
    scenarios()["download-unopened"] = scenario_unopened;
    return true;
}();

// ---- In the test

TEST(LibraryDownloads, OpeningAFileNoApplicationTakesSaysSoOnItsRow)
{
    Server server;
    server.route("/home.html", [](const std::string&, SoupServerMessage*) {
        return Served {
            200, "text/html", "<html><head><title>Home</title></head><body><h1>Home</h1></body></html>", {}
        };
    });
    auto profile = fresh_profile("download-unopened");
    // A desktop whose data folders list no application at all.
    fs::path desktop = fs::path(profile.root) / "desktop";
    fs::create_directories(desktop / "applications");
    // The system's file types still, by which GTK tells its icons' format too.
    fs::create_directories(desktop / "mime");
    fs::copy_file("/usr/share/mime/mime.cache", desktop / "mime" / "mime.cache");
    fs::path file = fs::path(profile.dir("home")) / "Downloads" / "notes.veltotest";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "twelve bytes";
    auto run = launch("download-unopened", profile,
                      { { "VELTO_START_URL", server.url("/home.html") },
                        { "VELTO_TEST_FILE", file.string() },
                        { "XDG_DATA_DIRS", desktop.string() },
                        { "GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas" } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE before "), "12 bytes") << run.text();
    EXPECT_EQ(run.line_after("NOTE after "), "No application can open “notes.veltotest”.");
    EXPECT_TRUE(fs::exists(file)) << "the file is left as it was";
}

} // namespace
