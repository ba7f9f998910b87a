// Content blocking as a user without a network meets it: the privacy group's
// status row and the filter-lists page's status line say that the lists in
// use could not be downloaded, why, and when they are tried again.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <zub_localization/lookup.hpp>
#include <zub_piece_settings/install.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// The shown labels under a widget, joined with " | ".
std::string shown_text(GtkWidget* w)
{
    if (!w || !gtk_widget_get_mapped(w))
        return {};
    if (GTK_IS_LABEL(w))
        return zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w)));
    std::string out;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (std::string part = shown_text(c); !part.empty())
            out += (out.empty() ? "" : " | ") + part;
    return out;
}

std::string status_of(const char* id) { return shown_text(named(id)); }

// A mapped label with exactly this text, anywhere.
GtkWidget* label_showing(const std::string& text)
{
    return find_widget([&](GtkWidget* w) {
        return GTK_IS_LABEL(w) && gtk_widget_get_mapped(w)
            && zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w))) == text;
    });
}

void scenario_offline()
{
    await_page("Page A", "the start address loads");
    check(zub_piece_settings::open_at("privacy"), "the settings open at the privacy group");
    check(pump_until([] { return status_of("blocking_status").starts_with("Couldn't download"); }, 60s),
          "the privacy group says the lists could not be downloaded");
    pump_for(300ms);
    note("privacy status " + status_of("blocking_status"));
    save_screen("blocking-offline-privacy");

    GtkWidget* row = label_showing("Filter Lists");
    check(row && zub_toolkit_gtk::testing::wait_for_frame(row) && zub_toolkit_gtk::testing::click(row, 20, 10),
          "the Filter Lists row can be clicked");
    check(pump_until([] { return !status_of("filter_lists_status").empty(); }, 20s), "the filter-lists page shows");
    pump_for(300ms);
    note("lists status " + status_of("filter_lists_status"));
    save_screen("blocking-offline-filter-lists");
}

const bool registered = [] {
    scenarios()["blocking_offline"] = scenario_offline;
    return true;
}();

// ---- In the test

TEST(Blocking, WithoutANetworkTheStatusSaysWhichListsCouldNotBeDownloadedWhyAndWhenAgain)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return Served {
            200, "text/html", "<html><head><title>Page A</title></head><body><h1>A plain page</h1></body></html>", {}
        };
    });
    auto profile = fresh_profile("blocking-offline");
    auto run = launch("blocking_offline", profile,
                      { { "VELTO_START_URL", server.url("/a.html") },
                        { "VELTO_TEST_LEVEL", "light" },
                        { "VELTO_TEST_OFFLINE", "1" } });
    ASSERT_FALSE(run.failed()) << run.text();
    for (const char* where : { "NOTE privacy status ", "NOTE lists status " }) {
        std::string line = run.line_after(where);
        SCOPED_TRACE(where + line);
        EXPECT_TRUE(line.starts_with("Couldn't download EasyPrivacy, Torvik's Social Blocking List: "))
            << "the two lists of the level";
        EXPECT_NE(line.find(": simulated connection failure."), std::string::npos) << "and why";
        EXPECT_NE(line.find(". Velto will try again at "), std::string::npos) << "and when";
        EXPECT_EQ(line.find("Downloading filter lists"), std::string::npos);
    }
}

} // namespace
