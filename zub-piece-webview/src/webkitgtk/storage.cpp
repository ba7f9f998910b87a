// Network sessions per profile, the page state of a view, and the
// website-data requests (cookies, clearing, snapshots, navigation state).

#include "internal.hpp"
#include "owned.hpp"
#include "shrink.hpp"

#include <cairo.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include <zub_base/files.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_piece_webview/cookies.hpp>
#include <zub_piece_webview/eval.hpp>
#include <zub_process/storage.hpp>

namespace zub_piece_webview::storage_webkitgtk {

namespace {

using namespace webkitgtk_owned;

std::map<std::string, WebKitNetworkSession*>& sessions()
{
    thread_local std::map<std::string, WebKitNetworkSession*> s; // kept for the thread
    return s;
}

// The engine's default session keeps its data under the program's name in
// the user's shared folders, where every local user may read it. An earlier
// run's data there moves in with the default profile's, closed to others.
void adopt_earlier(const std::filesystem::path& earlier, const std::filesystem::path& now)
{
    std::error_code ec;
    auto inside = std::mismatch(earlier.begin(), earlier.end(), now.begin(), now.end()).first;
    if (inside == earlier.end() || !std::filesystem::is_directory(std::filesystem::symlink_status(earlier, ec)))
        return; // the profile lies within it, or there is nothing to move
    bool moved = !std::filesystem::exists(std::filesystem::symlink_status(now, ec))
        && zub_base::create_private_directories(now.parent_path()).is_ok()
        && ::rename(earlier.c_str(), now.c_str()) == 0;
    const std::filesystem::path& left = moved ? now : earlier;
    // Closed at once; what lies inside is tightened on a thread of its own.
    ::chmod(left.c_str(), 0700);
    std::thread([left] { zub_base::make_private(left); }).detach();
    if (moved)
        ZUB_INFO(LOG_TARGET, "the engine's data of an earlier run moved from {} to {}", earlier.string(), now.string());
    else
        ZUB_WARN(LOG_TARGET, "the engine's data of an earlier run stays in {}, closed to other users",
                 earlier.string());
}

void adopt_engine_defaults(const std::filesystem::path& data, const std::filesystem::path& cache)
{
    const char* program = g_get_prgname();
    if (!program || !*program)
        return;
    adopt_earlier(std::filesystem::path(g_get_user_data_dir()) / program, data);
    adopt_earlier(std::filesystem::path(g_get_user_cache_dir()) / program, cache);
}

WebKitNetworkSession* make_session(const WebProfile& profile, const std::string& key)
{
    if (profile.is_private)
        return webkit_network_session_new_ephemeral();
    std::string folder = key.substr(4);
    auto data = zub_process::storage::data_dir();
    auto cache = zub_process::storage::cache_dir();
    if (!data || !cache) {
        ZUB_WARN(LOG_TARGET, "zub-piece-webview: no data folder for the profile; using isolated memory storage");
        return webkit_network_session_new_ephemeral();
    }
    // Every session, the default one too, in the profile's own 0700 folders.
    std::filesystem::path data_path = *data / "webkit" / folder;
    std::filesystem::path cache_path = *cache / "webkit" / folder;
    if (profile.is_default())
        adopt_engine_defaults(data_path, cache_path);
    for (const auto& made : { data_path, cache_path })
        if (auto created = zub_base::create_private_directories(made); created.is_error()) {
            ZUB_WARN(LOG_TARGET, "zub-piece-webview: {}; using isolated memory storage", created.error().message());
            return webkit_network_session_new_ephemeral();
        }
    return webkit_network_session_new(data_path.c_str(), cache_path.c_str());
}

std::string json_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

WebKitNetworkSession* session_of(WebKitWebView* view)
{
    return webkit_web_view_get_network_session(view);
}

// ---- Cookies

struct CookieCall {
    std::string url;
    Reply reply;
};

void cookies_done(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CookieCall> call(static_cast<CookieCall*>(data));
    OwnedCookieList list(webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr));
    std::vector<std::pair<std::size_t, std::string>> kept;
    for (GList* l = list.get(); l; l = l->next) {
        auto* cookie = static_cast<SoupCookie*>(l->data);
        const char* domain = soup_cookie_get_domain(cookie);
        const char* path = soup_cookie_get_path(cookie);
        if (!cookie_matches(call->url, domain ? domain : "", path ? path : "", soup_cookie_get_secure(cookie)))
            continue;
        glong units = 0;
        if (path) // only the count of UTF-16 units is wanted
            zub_base::GFreed<gunichar2> { g_utf8_to_utf16(path, -1, nullptr, &units, nullptr) };
        kept.emplace_back(static_cast<std::size_t>(units),
                          std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string joined;
    for (const auto& [len, pair] : kept) {
        if (!joined.empty())
            joined += "; ";
        joined += pair;
    }
    (*call->reply)(renderer::success_json(json_string(joined)));
}

// The engine's failure reaches the caller as a failure, never as "true".
void finish_storage_call(zub_base::UniqueFunction<void(std::string)>& reply, bool done, const GError* error)
{
    if (done) {
        reply(renderer::success_json("true"));
    } else {
        std::string message = error && error->message ? error->message : "the web engine refused";
        reply(renderer::engine_error("StorageError", message));
    }
}

void set_cookie_done(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    zub_base::OwnedError error;
    bool done = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, zub_base::out(error));
    finish_storage_call(**reply, done, error.get());
}

void clear_done(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
    zub_base::OwnedError error;
    bool done
        = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, zub_base::out(error));
    finish_storage_call(**reply, done, error.get());
}

// ---- Snapshot

struct SnapshotCall {
    int width = 0; // pixels; 0 keeps the view's own width
    Reply reply;
};

// The scaling and the PNG encoding of a snapshot, done on a worker thread: on
// the main thread they held up the frame of the tab switched to.
struct SnapshotEncode {
    // A texture in memory is read on the worker too (textures are immutable);
    // one in GL memory is read here, where its context is.
    zub_base::GObjectRef<GdkTexture> texture;
    OwnedSurface full;
    int out_w = 0;
    int out_h = 0;
    std::string png;
    bool encoded = false;
};

OwnedSurface downloaded(GdkTexture* texture)
{
    OwnedSurface full(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gdk_texture_get_width(texture),
                                                 gdk_texture_get_height(texture)));
    cairo_surface_flush(full.get());
    gdk_texture_download(texture, cairo_image_surface_get_data(full.get()),
                         static_cast<gsize>(cairo_image_surface_get_stride(full.get())));
    cairo_surface_mark_dirty(full.get());
    return full;
}

void encode_snapshot(GTask*, gpointer, gpointer data, GCancellable*)
{
    auto* job = static_cast<SnapshotEncode*>(data);
    if (!job->full)
        job->full = downloaded(job->texture.get());
    job->texture.reset();
    OwnedSurface full = std::move(job->full);
    OwnedSurface out = detail::shrink(full.get(), job->out_w, job->out_h);
    full.reset();
    if (auto png = detail::png_bytes(out.get()); png && !png->empty()) {
        job->png = std::move(*png);
        job->encoded = true;
    }
}

void snapshot_encoded(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    auto* job = static_cast<SnapshotEncode*>(g_task_get_task_data(G_TASK(result)));
    if (!job->encoded) {
        (*call->reply)(renderer::engine_error("SnapshotError", "PNG encoding failed"));
        return;
    }
    zub_base::OwnedString encoded(g_base64_encode(reinterpret_cast<const guchar*>(job->png.data()), job->png.size()));
    (*call->reply)(renderer::success_json(json_string(encoded.get())));
}

void snapshot_done(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    zub_base::OwnedError error;
    auto held = zub_base::adopt_object(
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, zub_base::out(error)));
    GdkTexture* texture = held.get();
    if (!texture) {
        std::string message = error && error->message ? error->message : "no image";
        (*call->reply)(renderer::engine_error("SnapshotError", message));
        return;
    }
    int w = gdk_texture_get_width(texture);
    int h = gdk_texture_get_height(texture);
    auto job = std::make_unique<SnapshotEncode>();
    if (GDK_IS_MEMORY_TEXTURE(texture))
        job->texture = std::move(held);
    else
        job->full = downloaded(texture);
    job->out_w = call->width > 0 && call->width < w ? call->width : w;
    job->out_h = std::max(1, static_cast<int>(std::lround(static_cast<double>(h) * job->out_w / std::max(1, w))));
    // The answer comes back on this thread's loop, the caller's.
    GTask* task = g_task_new(nullptr, nullptr, snapshot_encoded, call.release());
    g_task_set_task_data(task, job.release(), [](gpointer p) { delete static_cast<SnapshotEncode*>(p); });
    g_task_run_in_thread(task, encode_snapshot);
    g_object_unref(task);
}

void snapshot(WebKitWebView* view, double requested, Reply reply)
{
    GtkWidget* widget = GTK_WIDGET(view);
    double scale = gtk_widget_get_root(widget) ? static_cast<double>(gtk_widget_get_scale_factor(widget)) : 2.0;
    if (!(scale >= 1))
        scale = 1;
    double bounds = gtk_widget_get_width(widget);
    double points = std::floor(std::min(requested / scale, bounds));
    int width = points >= 1 ? static_cast<int>(points * scale) : 0;
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshot_done, new SnapshotCall { width, std::move(reply) });
}

std::string text_field(const nlohmann::json& doc, const char* key)
{
    if (doc.is_object())
        if (auto it = doc.find(key); it != doc.end() && it->is_string())
            return it->get<std::string>();
    return {};
}

} // namespace

WebKitNetworkSession* session_for(const WebProfile& profile)
{
    std::string key = profile.storage_key();
    auto& s = sessions();
    if (auto it = s.find(key); it != s.end())
        return it->second;
    WebKitNetworkSession* session = make_session(profile, key);
    s.emplace(key, session);
    return session;
}

ViewState page_state(WebKitWebView* view)
{
    ViewState s;
    if (const char* uri = webkit_web_view_get_uri(view))
        s.url = uri;
    if (const char* title = webkit_web_view_get_title(view))
        s.title = title;
    s.loading = webkit_web_view_is_loading(view);
    s.progress = s.loading ? webkit_web_view_get_estimated_load_progress(view) : 1.0;
    s.can_go_back = webkit_web_view_can_go_back(view);
    s.can_go_forward = webkit_web_view_can_go_forward(view);
    return s;
}

void set_page_zoom(WebKitWebView* view, double zoom) { webkit_web_view_set_zoom_level(view, zoom); }

void set_javascript(WebKitWebView* view, bool on)
{
    if (WebKitSettings* settings = webkit_web_view_get_settings(view))
        webkit_settings_set_enable_javascript_markup(settings, on);
}

bool request(WebKitWebView* view, std::string_view text, Reply reply)
{
    if (text.size() < DATA_REQUEST_MARKER.size() || !text.starts_with(DATA_REQUEST_MARKER))
        return false;
    nlohmann::json doc = nlohmann::json::parse(text.substr(DATA_REQUEST_MARKER.size()), nullptr, false);
    if (doc.is_discarded()) {
        (*reply)(renderer::engine_error("StorageError", "invalid request"));
        return true;
    }
    std::string operation = text_field(doc, "operation");
    std::string url = text_field(doc, "url");
    WebKitNetworkSession* session = session_of(view);
    if (operation == "cookies") {
        WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
        webkit_cookie_manager_get_all_cookies(cookies, nullptr, cookies_done, new CookieCall { url, std::move(reply) });
    } else if (operation == "clear") {
        WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
        webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, clear_done, new Reply(std::move(reply)));
    } else if (operation == "snapshot") {
        double width = 0;
        if (doc.is_object())
            if (auto it = doc.find("width"); it != doc.end() && it->is_number())
                width = it->get<double>();
        snapshot(view, width, std::move(reply));
    } else if (operation == "navigation") {
        ViewState s = page_state(view);
        NavigationState state { s.url, s.title, s.can_go_back, s.can_go_forward, s.loading };
        (*reply)(renderer::success_json(state.to_json()));
    } else if (operation == "set-cookie") {
        zub_base::OwnedUri uri(url.empty() ? nullptr : g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
        if (!uri) {
            (*reply)(renderer::engine_error("StorageError", "invalid URL"));
            return true;
        }
        std::string header = text_field(doc, "cookie");
        OwnedCookie cookie(soup_cookie_parse(header.c_str(), uri.get()));
        if (!cookie) {
            (*reply)(renderer::engine_error("StorageError", "invalid cookie"));
            return true;
        }
        WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
        webkit_cookie_manager_add_cookie(cookies, cookie.get(), nullptr, set_cookie_done, new Reply(std::move(reply)));
    } else {
        (*reply)(renderer::engine_error("StorageError", "unknown operation"));
    }
    return true;
}

} // namespace zub_piece_webview::storage_webkitgtk
