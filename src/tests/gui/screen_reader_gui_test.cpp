// The browser with a screen reader: keys through the window, and what the
// reader says as the accessibility registry brings it the events, resolved
// to their application as the reader's client library resolves them.

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

constexpr const char* IN_WINDOW = "(a page hangs in the window)";

// ---- In the browser process

// What the test's screen reader has said so far, a line each.
std::vector<std::string> said()
{
    std::vector<std::string> lines;
    gchar* text = nullptr;
    if (!g_file_get_contents(env("VELTO_TEST_SAID").c_str(), &text, nullptr, nullptr))
        return lines;
    gchar** split = g_strsplit(text, "\n", -1);
    for (gchar** line = split; *line; ++line)
        if (**line)
            lines.emplace_back(*line);
    g_strfreev(split);
    g_free(text);
    return lines;
}

std::size_t pages_in_window()
{
    auto lines = said();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), IN_WINDOW));
}

// Presses Tab as a person does; true once the reader says the words for it.
bool tab_says(const std::string& words)
{
    std::size_t before = said().size();
    return keys_then(
        { GDK_KEY_Tab },
        [&] {
            auto lines = said();
            return std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end(),
                             words)
                != lines.end();
        },
        30s);
}

// The page as a screen reader user meets it: once the reader can reach the
// page, Tab onto its link, then its field; the same on a second tab's page,
// in a web process of its own; then the reader walks the window.
void scenario_screen_reader_on_page()
{
    await_page("Page A", "the start address loads");
    check(pump_until([] { return holds_focus(GTK_WIDGET(shown_web_view())); }, 10s), "the page has the keys");
    check(pump_until([] { return pages_in_window() >= 1; }, 30s), "the page hangs in the window");
    check(tab_says("link to page 2 link"), "Tab onto the link is said: " + joined(said()));
    check(tab_says("type here entry"), "Tab onto the field is said: " + joined(said()));

    Browser browser = *running_browser();
    browser.open(env("VELTO_TEST_PAGE_B"), zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    await_page("Page B", "the second tab loads");
    check(pump_until([] { return holds_focus(GTK_WIDGET(shown_web_view())); }, 10s), "the second page has the keys");
    check(pump_until([] { return pages_in_window() >= 2; }, 30s), "the second page hangs in the window");
    check(tab_says("another article link"), "Tab onto the second page's link is said: " + joined(said()));

    note("walk the window");
    std::string walked = env("VELTO_TEST_WALKED");
    check(pump_until([&] { return g_file_test(walked.c_str(), G_FILE_TEST_EXISTS); }, 60s),
          "the screen reader walked the window");
    save_screen("screen-reader-on-page");
}

const bool registered = add_scenarios({
    { "screen-reader-on-page", scenario_screen_reader_on_page },
});

// ---- In the test

// The accessibility bus of the test's session, as a desktop session starts it.
class AccessibilityBus {
public:
    AccessibilityBus()
    {
        m_pid = zub_toolkit_gtk::testing::spawn_helper({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" },
                                                       -1, zub_toolkit_gtk::testing::HelperOutput::Quiet);
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        pump_until(
            [&] {
                GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                              "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, nullptr);
                if (reply)
                    g_variant_unref(reply);
                return reply != nullptr;
            },
            10s);
        g_object_unref(session);
    }
    ~AccessibilityBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    bool started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

std::string text_of(gchar* owned)
{
    std::string text = owned ? owned : "";
    g_free(owned);
    return text;
}

// The application of an object as a screen reader takes it: the client
// library's own answer, and only while the registry lists it and it lives.
AtspiAccessible* listed_application(AtspiAccessible* object)
{
    AtspiAccessible* app = atspi_accessible_get_application(object, nullptr);
    if (!app)
        return nullptr;
    AtspiStateSet* states = atspi_accessible_get_state_set(app);
    bool defunct = !states || atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    if (states)
        g_object_unref(states);
    bool listed = false;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    for (gint i = 0, n = atspi_accessible_get_child_count(desktop, nullptr); i < n && !listed; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(desktop, i, nullptr)) {
            listed = child == app;
            g_object_unref(child);
        }
    g_object_unref(desktop);
    if (defunct || !listed) {
        g_object_unref(app);
        return nullptr;
    }
    return app;
}

// Hears the registry's events as a screen reader does, and writes what it
// says to a file, a line each: for a focus, the object's name and role; for
// a page root given its parent, that the page now hangs in the window. An
// event whose application the registry does not list is dropped, with a
// line saying so.
class ScreenReader {
public:
    explicit ScreenReader(std::string file) : m_file(std::move(file))
    {
        g_file_set_contents(m_file.c_str(), "", 0, nullptr);
        m_ready = atspi_init() >= 0;
        m_listener = atspi_event_listener_new(heard, this, nullptr);
        for (const char* event : { "object:state-changed:focused", "object:property-change:accessible-parent" })
            m_ready = m_ready && atspi_event_listener_register(m_listener, event, nullptr);
    }
    ~ScreenReader()
    {
        for (const char* event : { "object:state-changed:focused", "object:property-change:accessible-parent" })
            atspi_event_listener_deregister(m_listener, event, nullptr);
        g_object_unref(m_listener);
        for (AtspiAccessible* root : m_roots)
            g_object_unref(root);
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    bool ready() const { return m_ready; }
    const std::vector<std::string>& lines() const { return m_lines; }
    bool said(const std::string& words) const
    {
        return std::find(m_lines.begin(), m_lines.end(), words) != m_lines.end();
    }

private:
    static void heard(AtspiEvent* event, void* data)
    {
        auto* self = static_cast<ScreenReader*>(data);
        std::string type = event->type ? event->type : "";
        bool focus = type == "object:state-changed:focused";
        if ((focus && event->detail1 != 1) || !event->source) {
            g_boxed_free(ATSPI_TYPE_EVENT, event);
            return;
        }
        AtspiAccessible* app = listed_application(event->source);
        std::string line;
        if (!app)
            line = "(dropped " + type + " from " + text_of(atspi_accessible_get_name(event->source, nullptr)) + ")";
        else if (focus)
            line = text_of(atspi_accessible_get_name(event->source, nullptr)) + " "
                + text_of(atspi_accessible_get_role_name(event->source, nullptr));
        else if (self->m_roots.insert(event->source).second) {
            g_object_ref(event->source);
            line = IN_WINDOW;
        }
        if (app)
            g_object_unref(app);
        if (!line.empty())
            self->say(line);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    void say(const std::string& line)
    {
        m_lines.push_back(line);
        std::string all;
        for (const auto& l : m_lines)
            all += l + "\n";
        g_file_set_contents(m_file.c_str(), all.c_str(), static_cast<gssize>(all.size()), nullptr);
    }

    std::string m_file;
    bool m_ready = false;
    AtspiEventListener* m_listener = nullptr;
    std::set<AtspiAccessible*> m_roots; // the page roots that hang in the window, held
    std::vector<std::string> m_lines;
};

// Each object of the tree below `a` as "role: name", depth first and indented by depth.
void describe_below(AtspiAccessible* a, int depth, std::vector<std::string>& out)
{
    if (depth > 40)
        return;
    out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ')
                  + text_of(atspi_accessible_get_role_name(a, nullptr)) + ": "
                  + text_of(atspi_accessible_get_name(a, nullptr)));
    for (gint i = 0, n = atspi_accessible_get_child_count(a, nullptr); i < n; ++i)
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, nullptr)) {
            describe_below(child, depth + 1, out);
            g_object_unref(child);
        }
}

// The tree of the application the registry lists for the process, as a screen reader walks it.
std::vector<std::string> application_tree(int pid)
{
    std::vector<std::string> out;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    for (gint i = 0, n = atspi_accessible_get_child_count(desktop, nullptr); i < n; ++i)
        if (AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr)) {
            if (static_cast<int>(atspi_accessible_get_process_id(app, nullptr)) == pid)
                describe_below(app, 0, out);
            g_object_unref(app);
        }
    g_object_unref(desktop);
    return out;
}

std::size_t depth_of(const std::string& line) { return line.find_first_not_of(' ') / 2; }
bool is(const std::string& line, std::string_view object)
{
    return std::string_view(line).substr(depth_of(line) * 2) == object;
}

// A screen reader says the page's link and field as Tab reaches them, on
// each tab's page, their application the browser the registry lists; in the
// browser's window it finds the shown page's view by its title and each
// tab's close button.
TEST(ScreenReader, SaysThePagesLinkAndFieldAsTabReachesThem)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) {
        return page("Page A",
                    "<h1>Page A</h1><p><a href='/b.html'>link to page 2</a></p><input aria-label='type here'>");
    });
    server.route("/b.html", [](const std::string&, SoupServerMessage*) {
        return page("Page B", "<p><a href='/a.html'>another article</a></p>");
    });
    AccessibilityBus a11y;
    ASSERT_TRUE(a11y.started());
    auto profile = fresh_profile("screen-reader-on-page");
    ScreenReader reader(profile.dir("said"));
    ASSERT_TRUE(reader.ready());
    std::string walked = profile.dir("walked");
    std::vector<std::string> tree;
    // The browser as a desktop session with assistive technology runs it.
    auto run = launch("screen-reader-on-page", profile,
                      { { "VELTO_START_URL", server.url("/a.html") },
                        { "VELTO_TEST_PAGE_B", server.url("/b.html") },
                        { "VELTO_TEST_SAID", profile.dir("said") },
                        { "VELTO_TEST_WALKED", walked },
                        { "GTK_A11Y", "atspi" },
                        { "NO_AT_BRIDGE", "0" } },
                      [&](int pid, const std::vector<std::string>& report) {
                          if (!tree.empty()
                              || std::find(report.begin(), report.end(), "NOTE walk the window") == report.end())
                              return;
                          tree = application_tree(pid);
                          g_file_set_contents(walked.c_str(), "", 0, nullptr);
                      });
    EXPECT_FALSE(run.failed()) << run.text() << "\nsaid: " << joined(reader.lines());
    EXPECT_FALSE(std::any_of(reader.lines().begin(), reader.lines().end(),
                             [](const std::string& l) { return l.find("WebKitWebView") != std::string::npos; }))
        << "the view is named by its page: " << joined(reader.lines());

    std::string all;
    for (const auto& line : tree)
        all += line + "\n";
    EXPECT_FALSE(all.find("WebKitWebView") != std::string::npos) << all;
    auto frame = std::find_if(tree.begin(), tree.end(), [](const auto& l) { return depth_of(l) == 1; });
    ASSERT_NE(frame, tree.end()) << all;
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const auto& l) { return is(l, "filler: Page B"); }))
        << "the shown page's view by its title\n"
        << all;
    // Each tab's chip holds its close button.
    int chips = 0;
    for (auto chip = tree.begin(); chip != tree.end(); ++chip) {
        if (!is(*chip, "page tab: Page A") && !is(*chip, "page tab: Page B"))
            continue;
        ++chips;
        bool closes = false;
        for (auto below = chip + 1; below != tree.end() && depth_of(*below) > depth_of(*chip); ++below)
            closes = closes || is(*below, "push button: Close Tab");
        EXPECT_TRUE(closes) << *chip << "\n" << all;
    }
    EXPECT_EQ(chips, 2) << all;
}

} // namespace
