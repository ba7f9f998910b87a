#include <zubapp/testing/browser.hpp>

#include <gtk/gtk.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <velto_adblock/adblock.hpp>
#include <velto_adblock/update.hpp>
#include <zub/zub.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_persistence/statement.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/res.hpp>
#include <zubapp/root.hpp>

#include "browser/windows.hpp"

extern char** environ;

namespace browser_gui {

namespace fs = std::filesystem;
using zubapp::browser::Browser;
using zubapp::browser::Tab;

namespace {

FILE* report_file = nullptr;
int failures = 0;

void write_line(const std::string& line)
{
    if (report_file) {
        std::fprintf(report_file, "%s\n", line.c_str());
        std::fflush(report_file);
    }
}

std::string pending_scenario;
bool runs_on = false;

gboolean run_scenario(gpointer)
{
    auto it = scenarios().find(pending_scenario);
    if (it == scenarios().end()) {
        check(false, "no scenario " + pending_scenario);
    } else {
        // The model of the window the browser's own root built.
        check(webkitgtk_test::pump_until(
                  [] {
                      running_browser() = zub_reactive::untrack([] { return Browser::focused(); });
                      return running_browser().has_value();
                  },
                  std::chrono::seconds(30)),
              "the window is built");
        // Xvfb runs no window manager: keys go to the window under the pointer.
        check(webkitgtk_test::pump_until([] { return main_window() && gtk_widget_get_mapped(GTK_WIDGET(main_window())); },
                                         std::chrono::seconds(30)),
              "the window shows");
        if (GtkWindow* window = main_window())
            zub_toolkit_gtk::testing::move_pointer(window, 300, 300);
        if (running_browser())
            it->second();
    }
    if (!runs_on)
        zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { tree.quit_app(); });
    return G_SOURCE_REMOVE;
}

} // namespace

std::optional<Browser>& running_browser()
{
    static std::optional<Browser> browser;
    return browser;
}

std::map<std::string, Scenario>& scenarios()
{
    static std::map<std::string, Scenario> all;
    return all;
}

bool add_scenarios(std::initializer_list<std::pair<const char*, Scenario>> named)
{
    for (const auto& [name, scenario] : named)
        scenarios()[name] = scenario;
    return true;
}

std::optional<Browser> await_other_window(const Browser& first)
{
    std::optional<Browser> other;
    webkitgtk_test::pump_until(
        [&] {
            for (const auto& b : zubapp::browser::detail::open_windows())
                if (b.next_key.key() != first.next_key.key())
                    other = b;
            return other.has_value();
        },
        std::chrono::seconds(20));
    return other;
}

void check(bool ok, const std::string& what)
{
    if (ok)
        return;
    ++failures;
    write_line("FAIL " + what);
}

void note(const std::string& what) { write_line("NOTE " + what); }

void keep_running() { runs_on = true; }

void await_page(const std::string& title, const std::string& what)
{
    check(webkitgtk_test::pump_until(
              [&] {
                  auto tab = running_browser()->current_untracked();
                  return tab && tab->title.get_untracked() == title && !tab->page.get_untracked().loading;
              },
              std::chrono::seconds(60)),
          what);
}

void request_screenshot(const std::string& path, std::optional<Pixel> when_shown)
{
    std::string line = "SHOT " + path;
    if (when_shown)
        line += " " + std::to_string(when_shown->x) + " " + std::to_string(when_shown->y) + " " + std::to_string(when_shown->rgb[0]) + " "
            + std::to_string(when_shown->rgb[1]) + " " + std::to_string(when_shown->rgb[2]);
    write_line(line);
}

void save_screenshot(const std::string& path, std::optional<Pixel> when_shown)
{
    std::error_code ignored;
    fs::remove(path, ignored);
    webkitgtk_test::pump_for(std::chrono::milliseconds(300));
    request_screenshot(path, when_shown);
    check(webkitgtk_test::pump_until([&] { return fs::exists(path); }, std::chrono::seconds(90)), "the screenshot " + path + " is saved");
}

namespace {

void each_widget(GtkWidget* w, const std::function<void(GtkWidget*)>& f)
{
    f(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        each_widget(c, f);
}

} // namespace

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : " | ") + item;
    return out;
}

std::string page_value(const zubapp::browser::Tab& tab, const std::string& script)
{
    auto captured = webkitgtk_test::spawn_capture(tab.js.eval(script));
    webkitgtk_test::pump_until([&] { return captured.out->has_value(); }, std::chrono::seconds(10));
    if (!captured.out->has_value() || !(*captured.out)->is_ok())
        return "‹error›";
    return (*captured.out)->value();
}

GtkWidget* find_widget(const std::function<bool(GtkWidget*)>& match, GtkWidget* within)
{
    GtkWidget* found = nullptr;
    auto look = [&](GtkWidget* top) {
        each_widget(top, [&](GtkWidget* w) {
            if (!found && gtk_widget_get_mapped(w) && match(w))
                found = w;
        });
    };
    if (within) {
        look(within);
        return found;
    }
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
        auto* top = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        look(top);
        g_object_unref(top);
    }
    return found;
}

GtkWidget* named(const std::string& id)
{
    return find_widget([&](GtkWidget* w) { return id == gtk_widget_get_name(w); });
}

GtkWidget* button_titled(const std::string& title, GtkWidget* within)
{
    return find_widget(
        [&](GtkWidget* w) {
            if (!GTK_IS_BUTTON(w))
                return false;
            bool shown = false;
            each_widget(w, [&](GtkWidget* c) {
                shown = shown || (GTK_IS_LABEL(c) && zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(c))) == title);
            });
            return shown;
        },
        within);
}

bool type_text(const std::string& text)
{
    using zub_toolkit_gtk::testing::press_keys;
    for (char c : text) {
        bool sent = false;
        if (c >= '0' && c <= '9')
            sent = press_keys({ static_cast<unsigned long>(GDK_KEY_0 + (c - '0')) });
        else if (c >= 'a' && c <= 'z')
            sent = press_keys({ static_cast<unsigned long>(GDK_KEY_a + (c - 'a')) });
        else if (c == '.')
            sent = press_keys({ GDK_KEY_period });
        else if (c == '/')
            sent = press_keys({ GDK_KEY_slash });
        else if (c == '-')
            sent = press_keys({ GDK_KEY_minus });
        else if (c == ':')
            sent = press_keys({ GDK_KEY_Shift_L, GDK_KEY_semicolon });
        else if (c == '@')
            sent = press_keys({ GDK_KEY_Shift_L, GDK_KEY_2 });
        if (!sent)
            return false;
    }
    return true;
}

GtkWindow* main_window()
{
    GApplication* app = g_application_get_default();
    return app ? gtk_application_get_active_window(GTK_APPLICATION(app)) : nullptr;
}

int run_browser(const std::string& scenario)
{
    const char* report = std::getenv("VELTO_TEST_REPORT");
    report_file = report ? std::fopen(report, "w") : nullptr;
    pending_scenario = scenario;
    g_idle_add(run_scenario, nullptr);
    // The launch the program's entry makes: the GTK backend showing pages
    // through WebKitGTK, the browser's window options and its root. The
    // entry's one-instance-per-profile is the program's, tested with it.
    auto gtk = std::make_unique<zub_toolkit_gtk::Gtk>();
    gtk->renderers().register_renderer(zub_piece_webview::webkitgtk::renderer());
    zub_spec::Platform* platform = gtk.get();
    zub::launch({ std::move(gtk), platform, zub_toolkit_gtk::BACKEND_NAME, zub_toolkit_gtk::TOOLKIT_KEY }, zubapp::res::window_options(),
                [] { return zubapp::root(); });
    running_browser().reset();
    zub_core::tree::uninstall_tree();
    write_line(failures == 0 ? "DONE" : "DONE with failures");
    if (report_file)
        std::fclose(report_file);
    return failures == 0 ? 0 : 1;
}

// ---- In the test

bool Run::failed() const
{
    if (status != 0)
        return true;
    for (const auto& line : report)
        if (line.starts_with("FAIL"))
            return true;
    return !has("DONE");
}

std::string Run::line_after(const std::string& prefix) const
{
    for (const auto& line : report)
        if (line.starts_with(prefix))
            return line.substr(prefix.size());
    return "‹no " + prefix + "›";
}

bool Run::has(const std::string& line) const { return std::find(report.begin(), report.end(), line) != report.end(); }

std::string Run::text() const
{
    std::string out = "exit status " + std::to_string(status) + "\n";
    for (const auto& line : report)
        out += line + "\n";
    return out;
}

Profile fresh_profile(const std::string& name)
{
    Profile p { (webkitgtk_test::private_root() / ("browser-" + name)).string() };
    std::error_code ignored;
    fs::remove_all(p.root, ignored);
    for (const char* d : { "config", "data", "cache", "zub-data", "zub-cache", "home" }) {
        fs::create_directories(p.dir(d));
        fs::permissions(p.dir(d), fs::perms::owner_all, fs::perm_options::replace);
    }
    return p;
}

namespace {

std::vector<std::string> read_report(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "path" or "path x y r g b": saves the screen unless the point does not show the colour yet.
bool take_shot(const std::string& request, bool late)
{
    std::istringstream in(request);
    std::string path;
    in >> path;
    int x = 0, y = 0, r = 0, g = 0, b = 0;
    if (in >> x >> y >> r >> g >> b && !late) {
        auto screen = zub_toolkit_gtk::testing::read_screen();
        if (!screen || screen->at(x, y) != std::array<int, 3> { r, g, b })
            return false;
    }
    zub_toolkit_gtk::testing::save_screen_png(path);
    return true;
}

} // namespace

std::vector<std::string> query(const std::filesystem::path& db, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(handle);
        return { "‹cannot open " + db.string() + "›" };
    }
    if (auto stmt = zub_persistence::PreparedStatement::prepare(handle, sql); stmt.is_ok())
        while (stmt->step().value_or(false))
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)));
    sqlite3_close(handle);
    return out;
}

std::optional<std::filesystem::path> find_file(const std::string& root, const std::string& name)
{
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name)
            return it->path();
    return std::nullopt;
}

webkitgtk_test::Served page(const std::string& title, const std::string& body, Heading heading, Background background,
                            const std::string& head)
{
    std::string style
        = background == Background::Pale ? "background:#fdf2d0;font:20px sans-serif" : "font:20px sans-serif";
    std::string heading_html = heading == Heading::Title ? "<h1>" + title + "</h1>" : "";
    return webkitgtk_test::Served { 200,
                                    "text/html",
                                    "<html><head><title>" + title + "</title>" + head + "</head><body style='" + style
                                        + "'>" + heading_html + body + "</body></html>",
                                    {} };
}

std::string host_of(const std::string& url)
{
    auto start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> environment(const Profile& profile, const std::map<std::string, std::string>& env)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // A start address of the test's own only when the test gives one.
    vars.erase("VELTO_START_URL");
    for (auto [var, dir] : { std::pair { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" },
                             { "ZUB_DATA_DIR", "zub-data" }, { "ZUB_CACHE_DIR", "zub-cache" }, { "HOME", "home" }})
        vars[var] = profile.dir(dir);
    for (const auto& [k, v] : env)
        vars[k] = v;
    std::vector<std::string> entries;
    for (const auto& [k, v] : vars)
        entries.push_back(k + "=" + v);
    return entries;
}

bool write_fresh_lists(const Profile& profile, const velto_adblock::Level& level, const std::string& text)
{
    fs::path dir = fs::path(profile.dir("zub-cache")) / "adblock";
    velto_adblock::ListStates states;
    auto now = static_cast<std::uint64_t>(std::time(nullptr));
    for (const auto& id : velto_adblock::Settings {}.sources_for(level)) {
        auto path = velto_adblock::list_path(dir, id);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        velto_adblock::ListState s;
        s.content_hash = velto_adblock::content_hash(text);
        s.bytes = text.size();
        s.fetched_at = now;
        s.next_fetch = now + 7 * 86400;
        states[id] = s;
    }
    return !states.empty() && velto_adblock::write_state(dir, states).is_ok();
}

std::string serve_ad_page(webkitgtk_test::Server& server)
{
    server.route("/b.html", [&server](const std::string&, SoupServerMessage*) {
        return webkitgtk_test::Served {
            200,
            "text/html",
            "<html><head><title>Page B</title></head><body style='background:#fdf2d0;font:20px sans-serif'>"
            "<h1>A page with ads</h1><img src='"
                + server.url("/banner-ad.png") + "'><script src='" + server.url("/tracker1.js")
                + "'></script><script src='" + server.url("/tracker2.js") + "'></script><iframe src='"
                + server.url("/adserver/frame.html") + "'></iframe></body></html>",
            {}
        };
    });
    for (const char* path : { "/banner-ad.png", "/tracker1.js", "/tracker2.js", "/adserver/frame.html" })
        server.route(path, [](const std::string&, SoupServerMessage*) { return webkitgtk_test::Served { 200, "text/plain", "x", {} }; });
    std::string page = server.url("/b.html");
    page.replace(page.find("127.0.0.1"), 9, "localhost");
    return page;
}

// How long a scenario may run. A sanitized browser unwinds every allocation
// in full, so that the leak check can match the system libraries' leaks, and
// spends more than half its time there: the longest scenarios take minutes.
#ifdef ZUB_SANITIZE
constexpr std::chrono::seconds LAUNCH_DEADLINE { 480 };
#else
constexpr std::chrono::seconds LAUNCH_DEADLINE { 180 };
#endif

Run launch(const std::string& scenario, const Profile& profile, const std::map<std::string, std::string>& env, Watch watch)
{
    std::string report = profile.dir("report-" + scenario + ".txt");
    std::error_code ignored;
    fs::remove(report, ignored);
    std::map<std::string, std::string> vars { { "VELTO_TEST_REPORT", report } };
    for (const auto& [k, v] : env)
        vars[k] = v;
    std::vector<std::string> entries = environment(profile, vars);
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args { self, "--browser", scenario };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
        run.report.push_back(std::string("FAIL the browser cannot start: ") + error->message);
        g_error_free(error);
        return run;
    }
    // The test's servers answer while the browser runs.
    auto next_look = std::chrono::steady_clock::now();
    std::set<std::string> shots;
    std::map<std::string, std::chrono::steady_clock::time_point> shot_times;
    bool ended = webkitgtk_test::pump_until(
        [&] {
            if (std::chrono::steady_clock::now() >= next_look) {
                next_look = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                auto lines = read_report(report);
                for (const auto& line : lines)
                    if (line.starts_with("SHOT ") && !shots.contains(line)) {
                        auto& asked = shot_times[line];
                        if (asked == std::chrono::steady_clock::time_point {})
                            asked = std::chrono::steady_clock::now();
                        if (take_shot(line.substr(5), std::chrono::steady_clock::now() - asked > std::chrono::seconds(60)))
                            shots.insert(line);
                    }
                if (watch)
                    watch(pid, lines);
            }
            int status = 0;
            pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid)
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return done == pid;
        },
        LAUNCH_DEADLINE);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        run.report.push_back("FAIL the browser did not end in time");
    }
    g_spawn_close_pid(pid);
    auto lines = read_report(report);
    run.report.insert(run.report.end(), lines.begin(), lines.end());
    return run;
}

} // namespace browser_gui
