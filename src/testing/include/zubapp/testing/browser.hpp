#pragma once

// The browser on the real engine, run the way a user starts it: each test
// starts this test program again as a browser process of its own, with
// private folders, on the display and session bus the test started, while
// the test serves its pages from a loopback server. The browser process
// runs one scenario inside its main loop and writes what it found to a
// report file; the test reads that report, and the files the browser left.

#include <gtk/gtk.h>

#include <array>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <velto_adblock/catalog.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zubapp/browser.hpp>

namespace browser_gui {

// ---- In the browser process

// The window model, once the root piece has built it.
std::optional<zubapp::browser::Browser>& running_browser();

// Runs the scenario in the browser, launched as the program's entry launches
// it; answers the process's exit code.
int run_browser(const std::string& scenario);

// A scenario body: it runs inside the browser's main loop and ends the process when it returns.
using Scenario = std::function<void()>;
std::map<std::string, Scenario>& scenarios();
// Adds a test file's scenarios by name; answers true, for a file's static
// initialiser.
bool add_scenarios(std::initializer_list<std::pair<const char*, Scenario>> named);

// The scenario returns and the browser runs on, until something else ends it.
void keep_running();

// Waits, at most 20 seconds, until a window other than `first`'s is open; answers its model.
std::optional<zubapp::browser::Browser> await_other_window(const zubapp::browser::Browser& first);

// Waits, at most a minute, until the current tab has loaded the page with that title.
void await_page(const std::string& title, const std::string& what);

// Writes one line to the report: a failed check ("FAIL …") or a fact ("NOTE …").
void check(bool ok, const std::string& what);
void note(const std::string& what);
// Asks the test, which owns the display, to save the screen as a PNG at the
// path; with a colour, once the point shows it (the engine paints late), or
// after a minute.
struct Pixel {
    int x = 0;
    int y = 0;
    std::array<int, 3> rgb {};
};
void request_screenshot(const std::string& path, std::optional<Pixel> when_shown = std::nullopt);
// Requests the screenshot and waits until it is saved; a check fails when it is not.
void save_screenshot(const std::string& path, std::optional<Pixel> when_shown = std::nullopt);
// The pages' background, looked for on screen before a screenshot.
inline constexpr Pixel PAGE_SHOWN { 640, 500, { 0xfd, 0xf2, 0xd0 } };

// The texts in order, " | " between them, for a report line.
std::string joined(const std::vector<std::string>& items);

// The JSON of a script's value in the tab's page, or "‹error›" when it gives none within ten seconds.
std::string page_value(const zubapp::browser::Tab& tab, const std::string& script);

// The widgets of the browser's windows as a person sees them: only mapped
// ones, searched in every window or within one widget.
GtkWidget* find_widget(const std::function<bool(GtkWidget*)>& match, GtkWidget* within = nullptr);
// The widget carrying an element id.
GtkWidget* named(const std::string& id);
// A button whose own label, or a label inside it, shows the title.
GtkWidget* button_titled(const std::string& title, GtkWidget* within = nullptr);
// The window the browser's root built.
GtkWindow* main_window();
// Types the text key by key through the display server, as a person does;
// digits, lower-case letters and ". / : -" only. False when a key cannot be sent.
bool type_text(const std::string& text);

// ---- In the test

// The first column of each row a query of a database file gives; one row
// naming the file when it cannot be opened.
std::vector<std::string> query(const std::filesystem::path& db, const std::string& sql);
// The first file of that name anywhere below the folder.
std::optional<std::filesystem::path> find_file(const std::string& root, const std::string& name);
std::string read_text(const std::filesystem::path& path);

// A test page: its title also as a heading above the body or not, on the
// pale background the screenshots look for (PAGE_SHOWN) or on the theme's;
// `head` follows the title in the page's head.
enum class Heading { None, Title };
enum class Background { Pale, Theme };
webkitgtk_test::Served page(const std::string& title, const std::string& body, Heading heading = Heading::None,
                            Background background = Background::Pale, const std::string& head = "");
// The host and port of an address, as the address field shows it at rest.
std::string host_of(const std::string& url);

struct Run {
    int status = -1;
    std::vector<std::string> report;
    bool failed() const;
    bool has(const std::string& line) const;
    // The rest of the first report line that starts with `prefix`.
    std::string line_after(const std::string& prefix) const;
    std::string text() const;
};

// Folders of one browser profile: config, data, cache and home, kept across launches.
struct Profile {
    std::string root;
    std::string dir(const std::string& name) const { return root + "/" + name; }
};
Profile fresh_profile(const std::string& name);
// The environment of a browser process on the profile: the test's own, with
// the profile's folders and then `env` in place ("NAME=value" entries).
std::vector<std::string> environment(const Profile& profile, const std::map<std::string, std::string>& env);
// The lists of the level's sources as fresh downloads would have left them
// in the profile's cache, each holding `text`, so nothing is fetched.
bool write_fresh_lists(const Profile& profile, const velto_adblock::Level& level, const std::string& text);

// Serves "/b.html", titled "Page B", whose image, two scripts and frame come from
// 127.0.0.1, and answers the page's address on "localhost": another site, so
// that a web process of its own shows it and the lists' rules apply.
std::string serve_ad_page(webkitgtk_test::Server& server);
// Lists for that page: the image and the frame by rules WebKit is given, the
// scripts by one only the request filter can apply.
inline constexpr const char* AD_RULES = "! Title: test rules\n/banner-ad.png\n/tracker\\d+\\.js/\n/adserver/\n";

// Told, while the browser runs, its process id and the report so far.
using Watch = std::function<void(int pid, const std::vector<std::string>& report)>;
// Starts the browser process on the scenario and serves the main context until it ends.
Run launch(const std::string& scenario, const Profile& profile, const std::map<std::string, std::string>& env, Watch watch = {});

// ---- The names every test file uses, by `using namespace browser_gui`

using webkitgtk_test::pump_for;
using webkitgtk_test::pump_until;
using webkitgtk_test::Served;
using webkitgtk_test::Server;
using zubapp::browser::Browser;
using zubapp::browser::Tab;

} // namespace browser_gui
