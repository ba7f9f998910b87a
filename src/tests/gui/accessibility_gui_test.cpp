// What assistive technology reads of the browser's main window: the role
// and name of every element, the chips' selected state, and no focusable
// widget without a name.

#include <gtk/gtk.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/accessible.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- What assistive technology reads

// The role and name GTK's accessibility gives each element of a family.
struct Reads {
    const char* family;
    // GTK_ACCESSIBLE_ROLE_NONE: a container, whatever role it has.
    GtkAccessibleRole role;
    // nullptr: no name is asked of it; "": any name that is not empty.
    const char* name;
};
const Reads READS[] = {
    { "back", GTK_ACCESSIBLE_ROLE_BUTTON, "Back" },
    { "forward", GTK_ACCESSIBLE_ROLE_BUTTON, "Forward" },
    { "home", GTK_ACCESSIBLE_ROLE_BUTTON, "Home" },
    { "reload", GTK_ACCESSIBLE_ROLE_BUTTON, "Reload Page" },
    { "bookmark", GTK_ACCESSIBLE_ROLE_BUTTON, "Add Bookmark" },
    { "share", GTK_ACCESSIBLE_ROLE_BUTTON, "Share" },
    { "library", GTK_ACCESSIBLE_ROLE_BUTTON, "Bookmarks and History" },
    { "tab_new", GTK_ACCESSIBLE_ROLE_BUTTON, "New Tab" },
    { "tabs_button", GTK_ACCESSIBLE_ROLE_BUTTON, "Show All Tabs" },
    { "more", GTK_ACCESSIBLE_ROLE_BUTTON, "More" },
    { "address", GTK_ACCESSIBLE_ROLE_TEXT_BOX, "Search DuckDuckGo or enter address" },
    { "tab", GTK_ACCESSIBLE_ROLE_TAB, "" },
    { "tab_close", GTK_ACCESSIBLE_ROLE_BUTTON, "Close Tab" },
    { "toolbar", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
    { "tab_strip", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
    { "address_bar", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
    { "top_bar", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
    { "tabs", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
    { "page", GTK_ACCESSIBLE_ROLE_NONE, nullptr },
};

bool is_element_id(const char* name) { return name && *name >= 'a' && *name <= 'z'; }

void each_named(GtkWidget* w, std::vector<GtkWidget*>& out)
{
    if (!gtk_widget_get_mapped(w))
        return;
    if (is_element_id(gtk_widget_get_name(w)))
        out.push_back(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        each_named(c, out);
}

bool hidden_from_assistive_technology(GtkWidget* w)
{
    if (!gtk_test_accessible_has_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN))
        return false;
    char* differs = gtk_test_accessible_check_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    bool hidden = differs == nullptr;
    g_free(differs);
    return hidden;
}

std::string role_name(GtkAccessibleRole role)
{
    GEnumClass* roles = G_ENUM_CLASS(g_type_class_ref(GTK_TYPE_ACCESSIBLE_ROLE));
    GEnumValue* value = g_enum_get_value(roles, role);
    std::string out = value ? value->value_nick : std::to_string(role);
    g_type_class_unref(roles);
    return out;
}

// Checks one element against its family's reading; answers its family.
std::string check_reads(GtkWidget* w)
{
    std::string id = gtk_widget_get_name(w);
    std::string family = id.substr(0, id.find(':') == std::string::npos ? id.size() : id.find(':'));
    const Reads* reads = nullptr;
    for (const Reads& r : READS)
        if (family == r.family)
            reads = &r;
    if (family == "progress") {
        check(hidden_from_assistive_technology(w), "the progress line is hidden from assistive technology");
        check(!gtk_widget_get_focusable(w), "the progress line takes no keyboard focus");
        return family;
    }
    check(reads != nullptr, id + " has no reading in the table");
    if (!reads)
        return family;
    GtkAccessibleRole role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w));
    if (reads->role != GTK_ACCESSIBLE_ROLE_NONE)
        check(role == reads->role, id + " reads as " + role_name(role) + ", not " + role_name(reads->role));
    if (reads->name) {
        auto label = zub_toolkit_gtk::testing::accessible_label(w);
        std::string shown = label ? zub_localization::strip_isolates(*label) : std::string("‹none›");
        check(label && (*reads->name ? shown == reads->name : !shown.empty()),
              id + " is named " + shown + (*reads->name ? std::string(", not ") + reads->name : std::string()));
    }
    return family;
}

// Focusable widgets of their own (no children to pass the focus to) that
// assistive technology would announce as nothing.
void unnamed_focusable(GtkWidget* w, std::vector<std::string>& out)
{
    if (!gtk_widget_get_mapped(w))
        return;
    GtkAccessibleRole role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w));
    if (gtk_widget_get_focusable(w) && !gtk_widget_get_first_child(w) && role != GTK_ACCESSIBLE_ROLE_NONE
        && role != GTK_ACCESSIBLE_ROLE_PRESENTATION && !hidden_from_assistive_technology(w)
        && !zub_toolkit_gtk::testing::accessible_label(w))
        out.push_back(std::string(G_OBJECT_TYPE_NAME(w)) + " " + gtk_widget_get_name(w) + " (" + role_name(role) + ")");
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        unnamed_focusable(c, out);
}

void scenario_a11y()
{
    Browser browser = *running_browser();
    await_page("Page A", "the start address loads");
    browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page B", "the second page loads");
    check(pump_until([] { return named("tab:1") && named("tab:2"); }), "two tabs show a chip each");
    // The pointer over the first chip shows its close button.
    GtkWidget* chip = named("tab:1");
    check(chip
              && zub_toolkit_gtk::testing::move_pointer(chip, gtk_widget_get_width(chip) / 2.0,
                                                        gtk_widget_get_height(chip) / 2.0),
          "the pointer moves over the first chip");
    check(pump_until([] { return named("tab_close:1") != nullptr; }), "hovering shows the chip's close button");
    pump_for(200ms);

    std::vector<GtkWidget*> elements;
    each_named(GTK_WIDGET(main_window()), elements);
    std::set<std::string> families;
    for (GtkWidget* w : elements)
        families.insert(check_reads(w));
    note("families " + joined(std::vector<std::string>(families.begin(), families.end())));
    for (const char* needed : { "tab", "tab_close", "address", "back", "more", "progress" })
        check(families.contains(needed), std::string("the window mounts ") + needed);

    // The chips' selected state follows the selection.
    for (const auto& [id, selected] : { std::pair { "tab:1", false }, std::pair { "tab:2", true } }) {
        GtkWidget* w = named(id);
        auto state = w ? zub_toolkit_gtk::testing::accessible_selected(w) : std::nullopt;
        check(state == selected, std::string(id) + (selected ? " reads as selected" : " reads as not selected"));
    }
    if (GtkWidget* close = named("tab_close:1")) {
        auto label = zub_toolkit_gtk::testing::accessible_label(close);
        note("close reads " + role_name(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(close))) + " "
             + label.value_or("‹none›"));
    }
    std::vector<std::string> unnamed;
    for (const char* bar : { "toolbar", "tab_strip" })
        if (GtkWidget* w = named(bar))
            unnamed_focusable(w, unnamed);
    check(unnamed.empty(), "focusable and unnamed in the bars: " + joined(unnamed));
    save_screen("browser-a11y-hover");
}

const bool registered = add_scenarios({
    { "a11y", scenario_a11y },
});

// ---- In the test

TEST(BrowserWindow, EveryElementReadsWithItsRoleAndName)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    server.route("/b.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page B", "<h1>Velto test page B</h1>"); });
    auto profile = fresh_profile("a11y");
    auto run = launch("a11y", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE close reads "), "button Close Tab") << run.text();
}

} // namespace
