// The UI side of the web-process request filter: what the extension is
// told when a web process starts, the sandbox paths it may read, the
// blocked loads it reports back, and a filter that did not load.

#include "internal.hpp"

#include <functional>
#include <set>
#include <string>

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/process_info.hpp>
#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview {

namespace filter_webkitgtk {

namespace {

std::optional<webkitgtk::RequestDecider>& configured()
{
    static std::optional<webkitgtk::RequestDecider> d; // main thread only
    return d;
}

std::function<void(const std::string&)>& failure_handler()
{
    static std::function<void(const std::string&)> handler; // main thread only
    return handler;
}

// Set on a view once its web process said that the filter runs there.
constexpr const char* HEARD = "zub-filter-heard";

void report_failure(const std::string& why)
{
    static std::set<std::string> told; // main thread only
    if (!told.insert(why).second)
        return;
    ZUB_ERROR(webkitgtk::IMPL_LOG_TARGET, "zub-piece-webview: the request filter is off in a web process: {}", why);
    if (failure_handler())
        failure_handler()(why);
}

bool filtering() { return configured() && !configured()->module.empty(); }

void on_initialize(WebKitWebContext* context, gpointer)
{
    std::string dir = webkitgtk::extension_directory();
    webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
    const auto& d = configured();
    GVariant* data = g_variant_new("(sssqb)", d ? d->module.c_str() : "", d ? d->prefix.c_str() : "",
                                   d ? d->config.c_str() : "", automation_port(), d && d->idle ? TRUE : FALSE);
    webkit_web_context_set_web_process_extensions_initialization_user_data(context, data);
}

} // namespace

std::uint16_t automation_port()
{
    auto text = zub_base::env::get_unicode("ZUBSCRIPT_PORT");
    return text ? zub_base::parse::port(*text).value_or(0) : 0;
}

WebKitWebContext*& prepared_context()
{
    static WebKitWebContext* context = nullptr; // main thread only; the context lives as long as the process
    return context;
}

void prepare(WebKitWebContext* context)
{
    prepared_context() = context;
    std::string dir = webkitgtk::extension_directory();
    webkit_web_context_add_path_to_sandbox(context, dir.c_str(), TRUE);
    if (const auto& d = configured()) {
        webkit_web_context_add_path_to_sandbox(context, d->module.c_str(), TRUE);
        for (const auto& file : d->files)
            webkit_web_context_add_path_to_sandbox(context, file.c_str(), TRUE);
    }
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(on_initialize), nullptr);
}

bool deciding() { return filtering(); }

bool ready() { return filtering() && configured()->ready; }

void finished(WebKitWebView* view)
{
    // The extension speaks up when its page is made, long before a load ends.
    if (!filtering() || g_object_get_data(G_OBJECT(view), HEARD))
        return;
    g_object_set_data(G_OBJECT(view), HEARD, GINT_TO_POINTER(1));
    report_failure("the request filter was not loaded from " + webkitgtk::extension_directory());
}

bool message(WebKitWebView* view, WebKitUserMessage* message)
{
    const char* name = webkit_user_message_get_name(message);
    if (name && std::string_view(name) == "zub-filter") {
        g_object_set_data(G_OBJECT(view), HEARD, GINT_TO_POINTER(1));
        GVariant* params = webkit_user_message_get_parameters(message);
        if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) {
            gboolean deciding = FALSE;
            const char* why = nullptr;
            g_variant_get(params, "(b&s)", &deciding, &why);
            // A decider that runs with part of its configuration lets some pages through: that is said too.
            if (!deciding)
                report_failure(why && *why ? why : "the request decider did not load");
            else if (why && *why)
                report_failure(why);
        }
        return true;
    }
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
    auto& configured = filter_webkitgtk::configured();
    // Web processes already running load no other module, but take the new
    // configuration: an engine compiled after they started decides there too.
    bool same_module = configured && decider && configured->module == decider->module && configured->prefix == decider->prefix;
    bool changed = same_module && (configured->config != decider->config || configured->idle != decider->idle);
    // A view kept ready started its web process with the module it had then.
    if (!same_module && (configured || decider))
        spare_webkitgtk::drop_all();
    configured = std::move(decider);
    if (changed)
        if (WebKitWebContext* context = filter_webkitgtk::prepared_context())
            webkit_web_context_send_message_to_all_extensions(
                context,
                webkit_user_message_new(
                    "zub-filter-config",
                    g_variant_new("(sb)", configured->config.c_str(), configured->idle ? TRUE : FALSE)));
    // After the message: a held page's requests reach its process behind the configuration.
    content_webkitgtk::decider_changed();
}

void on_request_filter_failure(std::function<void(const std::string&)> handler)
{
    filter_webkitgtk::failure_handler() = std::move(handler);
}

std::string extension_directory()
{
    // Installed beside the program; in the build, in this package's folder beside the program's.
    // The sandbox is given the folder as it is named: without "..".
    return zub_base::beside_executable("web-process-extension",
                                       zub_base::beside_executable(ZUB_WEB_EXTENSION_DIR, "web-process-extension"))
        .lexically_normal()
        .string();
}

} // namespace webkitgtk

} // namespace zub_piece_webview
