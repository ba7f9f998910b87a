#include <zub_piece_webview/testing/app.hpp>

#include <webkit/webkit.h>

#include <cstring>
#include <fstream>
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

std::set<std::string> web_processes()
{
    auto parent = [](const std::string& pid) -> std::string {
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
    };
    const std::string self = std::to_string(::getpid());
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream cmd(entry.path() / "cmdline");
        std::string line;
        std::getline(cmd, line, '\0');
        if (line.find("WebKitWebProcess") == std::string::npos)
            continue;
        for (std::string p = parent(pid); !p.empty() && p != "0" && p != "1"; p = parent(p))
            if (p == self) {
                out.insert(pid);
                break;
            }
    }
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
