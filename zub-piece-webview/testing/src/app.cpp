#include <zub_piece_webview/testing/app.hpp>

#include <webkit/webkit.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include <zub_core/launch/launch.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace webkitgtk_test {

namespace fs = std::filesystem;

namespace {

GtkWidget* find_web_view(GtkWidget* w)
{
    if (WEBKIT_IS_WEB_VIEW(w))
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = find_web_view(c))
            return found;
    return nullptr;
}

} // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return zub_toolkit_gtk::testing::pump_until(done, timeout);
}

void pump_for(std::chrono::milliseconds duration) { zub_toolkit_gtk::testing::pump_for(duration); }

Server::Server(GTlsCertificate* certificate)
{
    m_server = certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
    soup_server_add_handler(m_server, nullptr, on_request, this, nullptr);
    GError* error = nullptr;
    auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY
                                                        | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    if (!soup_server_listen_local(m_server, 0, options, &error)) {
        ADD_FAILURE() << "the test server cannot listen: " << error->message;
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris) {
        char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        m_base = text;
        g_free(text);
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    while (m_base.ends_with('/'))
        m_base.pop_back();
}

Server::~Server()
{
    if (m_server) {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
}

void Server::route(std::string path, Handler handler) { m_routes[std::move(path)] = std::move(handler); }

void Server::page(std::string path, std::string html)
{
    route(std::move(path), [html](const std::string&, SoupServerMessage*) { return Served { 200, "text/html", html, {} }; });
}

std::string Server::url(std::string_view path) const { return m_base + std::string(path); }

void Server::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto* self = static_cast<Server*>(data);
    std::string p = path ? path : "/";
    self->requests.push_back(p);
    auto it = self->m_routes.find(p);
    if (it == self->m_routes.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    Served served = it->second(p, message);
    soup_server_message_set_status(message, served.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : served.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_server_message_set_response(message, served.type.c_str(), SOUP_MEMORY_COPY, served.body.data(), served.body.size());
}

GTlsCertificate* self_signed_certificate(const std::string& name)
{
    fs::path dir = private_root() / "certificates";
    fs::create_directories(dir);
    std::string key = (dir / (name + ".key")).string();
    std::string cert = (dir / (name + ".pem")).string();
    const char* argv[] = { "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.c_str(), "-out",
                           cert.c_str(), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                           nullptr };
    gint status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr)
        || status != 0)
        return nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    fs::remove(key);
    return certificate;
}

namespace {
std::function<void()> pending_body;
zub_toolkit_gtk::Gtk* running = nullptr;

gboolean run_body(gpointer)
{
    auto body = std::move(pending_body);
    body();
    running->quit_app();
    return G_SOURCE_REMOVE;
}
} // namespace

zub_spec::WindowOptions test_window_options()
{
    zub_spec::WindowOptions options;
    options.title = "Web view";
    options.width = 800;
    options.height = 600;
    return options;
}

void run_app(std::function<zub_core::build::AnyPiece()> root, std::function<void()> body,
             zub_spec::WindowOptions options, Launch launch)
{
    // The framework launches once per process: the first application's end
    // stops the thread's task executor for good, and a second one would run
    // without its timers, page state never reaching its bindings.
    static bool launched = false;
    if (launched) {
        ADD_FAILURE() << "an application already ran in this process; run each test in a process of its own "
                         "(ctest does; by hand, one --gtest_filter name at a time)";
        return;
    }
    launched = true;
    auto gtk = std::make_unique<zub_toolkit_gtk::Gtk>();
    gtk->renderers().register_renderer(zub_piece_webview::webkitgtk::renderer());
    running = gtk.get();
    pending_body = std::move(body);
    g_idle_add(run_body, nullptr);
    zub_core::Backend backend;
    backend.platform = gtk.get();
    backend.toolkit = std::move(gtk);
    backend.name = zub_toolkit_gtk::BACKEND_NAME;
    backend.key = zub_toolkit_gtk::TOOLKIT_KEY;
    launch(std::move(backend), std::move(options), [root = std::move(root)]() mutable { return root(); });
    // The backend's windows go while the display still runs.
    zub_core::tree::uninstall_tree();
}

wv::WebView bind_view(PageBinding& b, std::string first)
{
    b.url = zub_reactive::Signal<std::string>::create(std::move(first));
    b.state = zub_reactive::Signal<wv::PageState>::create(wv::PageState {});
    b.load = zub_reactive::Trigger::create();
    b.js = wv::JsHandle();
    return wv::WebView(zub_reactive::AnyBinding<std::string>::create(*b.url))
        .page_state(zub_reactive::AnyBinding<wv::PageState>::create(*b.state))
        .load_trigger(*b.load)
        .js(b.js);
}

bool page_loaded(const PageBinding& b, std::string_view url)
{
    auto s = b.state->get_untracked();
    return s.url == url && s.progress == 1.0 && !s.loading;
}

GtkWidget* web_view_widget()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        GtkWidget* found = find_web_view(w);
        g_object_unref(w);
        if (found)
            return found;
    }
    return nullptr;
}

std::string save_window_png(const std::string& name)
{
    std::string path = std::string(ZUB_WEBKITGTK_SHOT_DIR) + "/" + name + ".png";
    return zub_toolkit_gtk::testing::save_screen_png(path) ? path : std::string();
}

namespace {

// The parent process of `pid`; empty when it is gone.
std::string parent_of(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    std::getline(in, text);
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(text.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    return ppid;
}

// A field of /proc/<pid>/status in kB; none once the process is gone.
std::optional<std::uint64_t> status_kib(const std::string& pid, std::string_view field)
{
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10);
    return std::nullopt;
}

} // namespace

std::set<std::string> web_processes() { return web_processes(::getpid()); }

std::set<std::string> web_processes(int root)
{
    const std::string below = std::to_string(root);
    std::set<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmd(entry.path() / "cmdline");
        std::string line;
        std::getline(cmd, line, '\0');
        if (line.find("WebKitWebProcess") == std::string::npos)
            continue;
        for (std::string p = parent_of(pid); !p.empty() && p != "0" && p != "1"; p = parent_of(p))
            if (p == below) {
                out.insert(pid);
                break;
            }
    }
    return out;
}

std::string growing_script(int rate)
{
    return "const RATE = " + std::to_string(rate) + R"(;
const held = [];
let mib = 0, told = 0;
const start = performance.now();
function grow() {
    const due = Math.min(mib + 16, RATE * (performance.now() - start) / 1000);
    while (mib + 4 <= due) {
        held.push(new Uint8Array(4 << 20).fill(1));
        mib += 4;
    }
    if (mib >= told + 16)
        fetch('/held?' + (told = mib));
    setTimeout(grow, 10);
}
grow();
)";
}

struct PeakWatch::State {
    std::atomic<bool> stop { false };
    std::atomic<int> root { 0 };
    mutable std::mutex mutex;
    std::map<std::string, std::uint64_t> peaks; // kB
};

PeakWatch::PeakWatch() : m_state(std::make_shared<State>())
{
    m_state->root = ::getpid();
    m_thread = std::thread([state = m_state] {
        using namespace std::chrono_literals;
        std::set<std::string> live;
        auto next_look = std::chrono::steady_clock::now();
        while (!state->stop) {
            // New processes are looked for every 50 ms, the known ones read every 5 ms.
            if (std::chrono::steady_clock::now() >= next_look) {
                auto found = web_processes(state->root);
                live.insert(found.begin(), found.end());
                next_look = std::chrono::steady_clock::now() + 50ms;
            }
            for (auto it = live.begin(); it != live.end();) {
                auto anon = status_kib(*it, "RssAnon");
                if (!anon) {
                    it = live.erase(it);
                    continue;
                }
                std::lock_guard lock(state->mutex);
                auto& peak = state->peaks[*it];
                peak = std::max(peak, *anon);
                ++it;
            }
            std::this_thread::sleep_for(5ms);
        }
    });
}

PeakWatch::~PeakWatch()
{
    m_state->stop = true;
    m_thread.join();
}

void PeakWatch::set_root(int root) { m_state->root = root; }

std::map<std::string, std::uint64_t> PeakWatch::peaks_mib() const
{
    std::lock_guard lock(m_state->mutex);
    std::map<std::string, std::uint64_t> out;
    for (const auto& [pid, kib] : m_state->peaks)
        out[pid] = kib / 1024;
    return out;
}

std::set<std::string> thread_names(const std::string& pid)
{
    std::set<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            out.insert(name);
    }
    return out;
}

} // namespace webkitgtk_test
