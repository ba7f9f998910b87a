// A view made ahead for a profile's next page: starting a web process is
// most of the wait between asking for a new page and its first paint, so a
// view whose process already runs is kept ready where one is about to be
// asked for.

#include "internal.hpp"
#include <zub_base/g_object.hpp>

#include <map>

#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview::spare_webkitgtk {

namespace {

struct Spare {
    WebKitWebView* view = nullptr;               // one reference owned here
    WebKitUserContentManager* manager = nullptr; // one reference owned here
    gulong heard = 0;
};

// By the profile's storage key. Main thread only.
std::map<std::string, Spare>& spares()
{
    static std::map<std::string, Spare> s;
    return s;
}

bool& allowed()
{
    static bool a = false;
    return a;
}

// The filter's word that it runs comes when the page is made, before the
// view has its companion: it is heard here, or the filter would seem missing.
gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer)
{
    return filter_webkitgtk::message(view, message) ? TRUE : FALSE;
}

void make(const WebProfile& profile)
{
    std::string key = profile.storage_key();
    if (spares().contains(key))
        return;
    Spare s;
    s.manager = webkit_user_content_manager_new();
    auto settings = zub_base::adopt_object(webkit_settings_new());
    s.view = WEBKIT_WEB_VIEW(g_object_ref_sink(storage_webkitgtk::new_view(profile, s.manager, settings.get())));
    s.heard = g_signal_connect(s.view, "user-message-received", G_CALLBACK(on_message), nullptr);
    // A script starts the view's web process without a navigation, which
    // would stay in the page's history.
    webkit_web_view_evaluate_javascript(s.view, "0", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    spares().emplace(std::move(key), s);
}

void forget(Spare& s)
{
    g_signal_handler_disconnect(s.view, s.heard);
    g_object_unref(s.view);
    g_object_unref(s.manager);
}

} // namespace

std::optional<Taken> take(const WebProfile& profile)
{
    auto it = spares().find(profile.storage_key());
    if (it == spares().end())
        return std::nullopt;
    Spare s = it->second;
    spares().erase(it);
    g_signal_handler_disconnect(s.view, s.heard);
    return Taken { s.view, s.manager };
}

void allow() { allowed() = true; }

void drop_all()
{
    for (auto& [key, s] : spares())
        forget(s);
    spares().clear();
}

} // namespace zub_piece_webview::spare_webkitgtk

namespace zub_piece_webview::webkitgtk {

void keep_view_ready(const WebProfile& profile)
{
    // A private profile's data is its own tab's: no other page may take its view.
    if (!profile.is_private && spare_webkitgtk::allowed())
        spare_webkitgtk::make(profile);
}

} // namespace zub_piece_webview::webkitgtk
