// The UI side of the web-process request filter: what the extension is
// told when a web process starts, the sandbox paths it may read, and the
// blocked loads it reports back.

#include "internal.hpp"

#include <zub_base/log.hpp>
#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview {

namespace filter_webkitgtk {

namespace {

std::optional<webkitgtk::RequestDecider>& configured()
{
    static std::optional<webkitgtk::RequestDecider> d; // main thread only
    return d;
}

void on_initialize(WebKitWebContext* context, gpointer)
{
    std::string dir = webkitgtk::extension_directory();
    webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
    const auto& d = configured();
    GVariant* data = g_variant_new("(sss)", d ? d->module.c_str() : "", d ? d->prefix.c_str() : "",
                                   d ? d->config.c_str() : "");
    webkit_web_context_set_web_process_extensions_initialization_user_data(context, data);
}

} // namespace

void prepare(WebKitWebContext* context)
{
    std::string dir = webkitgtk::extension_directory();
    webkit_web_context_add_path_to_sandbox(context, dir.c_str(), TRUE);
    if (const auto& d = configured()) {
        webkit_web_context_add_path_to_sandbox(context, d->module.c_str(), TRUE);
        for (const auto& file : d->files)
            webkit_web_context_add_path_to_sandbox(context, file.c_str(), TRUE);
    }
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(on_initialize), nullptr);
}

bool message(WebKitWebView* view, WebKitUserMessage* message)
{
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::string_view(name) != "zub-blocked")
        return false;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)")))
        return true;
    const char* url = nullptr;
    const char* page = nullptr;
    const char* kind = nullptr;
    g_variant_get(params, "(&s&s&s)", &url, &page, &kind);
    content::BlockedLoad load;
    load.url = url;
    load.page_url = page;
    load.kind = content::resource_kind_from_name(kind).value_or(content::ResourceKind::Unknown);
    content_webkitgtk::blocked(view, { std::move(load) });
    return true;
}

} // namespace filter_webkitgtk

namespace webkitgtk {

void set_request_decider(std::optional<RequestDecider> decider)
{
    // The web process has a /tmp of its own: nothing there can be read.
    if (decider && decider->module.starts_with("/tmp/"))
        ZUB_WARN(IMPL_LOG_TARGET, "zub-piece-webview: the request decider under /tmp cannot be read by web processes");
    filter_webkitgtk::configured() = std::move(decider);
}

std::string extension_directory()
{
    return ZUB_WEB_EXTENSION_DIR;
}

} // namespace webkitgtk

} // namespace zub_piece_webview
