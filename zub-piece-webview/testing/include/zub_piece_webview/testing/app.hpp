#pragma once

// Web view tests on the real engine: one application per test process on
// the GTK backend with the WebKitGTK renderer, loopback HTTP and HTTPS
// servers of the test's own, and a runner that polls futures on the main
// thread. The body runs inside the application's main loop.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/launch/launch.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/testing/capture.hpp>
#include <zub_piece_webview/testing/environment.hpp>
#include <zub_piece_webview/web_view.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_reactive/trigger.hpp>

namespace webkitgtk_test {

namespace wv = zub_piece_webview;


// Runs the main loop until `done` or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
void pump_for(std::chrono::milliseconds duration);

// A loopback server on the main context; handlers answer (status, type, body).
struct Served {
    unsigned status = 200;
    std::string type = "text/html";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};
class Server {
public:
    using Handler = std::function<Served(const std::string& path, SoupServerMessage* message)>;
    // With a certificate: HTTPS.
    explicit Server(GTlsCertificate* certificate = nullptr);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void route(std::string path, Handler handler);
    void page(std::string path, std::string html);
    std::string url(std::string_view path) const;
    // Every path asked for, in order.
    std::vector<std::string> requests;

private:
    static void on_request(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
    SoupServer* m_server = nullptr;
    std::string m_base;
    std::map<std::string, Handler> m_routes;
};

// A self-signed certificate for 127.0.0.1, made now.
GTlsCertificate* self_signed_certificate(const std::string& name);

// The window a web view test opens: "Web view", 800 × 600.
zub_spec::WindowOptions test_window_options();
// What starts the application: the framework core's launch, or one that sets
// up more before it (an application's catalogs and locale).
using Launch = void (*)(zub_core::Backend, zub_spec::WindowOptions, zub_core::RootFn);

// Runs `root` as the application's root piece and `body` once the loop
// runs; the application quits when the body returns. Once per process: a
// second call fails the test and runs nothing.
void run_app(std::function<zub_core::build::AnyPiece()> root, std::function<void()> body,
             zub_spec::WindowOptions options = test_window_options(), Launch launch = zub_core::launch_with);

using webview_testing::Captured;
using webview_testing::spawn_capture;

// A view whose address, page state and load trigger are signals of the test's own.
struct PageBinding {
    std::optional<zub_reactive::Signal<std::string>> url;
    std::optional<zub_reactive::Signal<wv::PageState>> state;
    std::optional<zub_reactive::Trigger> load;
    wv::JsHandle js;
};
wv::WebView bind_view(PageBinding& b, std::string first);
// The page at `url` has loaded and nothing loads.
bool page_loaded(const PageBinding& b, std::string_view url);

// The GtkWidget of the application's only web view, once made.
GtkWidget* web_view_widget();
// Saves the window as a PNG under the build tree; the path, or empty.
std::string save_window_png(const std::string& name);

// The web processes below this test process, or below process `root` (they
// run inside the sandbox's launcher), by process id.
std::set<std::string> web_processes();
std::set<std::string> web_processes(int root);

// A page script that takes `rate` MiB a second without end, 4 MiB at a time
// and every page of it written, in turns of 16 MiB at most so that the
// engine's checks come between them, and asks for "/held?<MiB>" at each 16
// MiB more it holds.
std::string growing_script(int rate);

// The most memory each web process below a process has held, as the engine
// counts a footprint: its anonymous resident memory (the kernel's RssAnon),
// read every 5 ms on a thread of its own while the watch lives. A process is
// still read until it is gone, so a peak includes what it took while it was
// being ended.
class PeakWatch {
public:
    // Below this process, or below `root` once it is set.
    PeakWatch();
    ~PeakWatch();
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;

    void set_root(int root);
    // MiB by process id, of every process seen so far.
    std::map<std::string, std::uint64_t> peaks_mib() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
// The names of a process's threads as the kernel keeps them (their last 15
// bytes where the engine names them); empty once the process is gone.
std::set<std::string> thread_names(const std::string& pid);

} // namespace webkitgtk_test
