// The request filter WebKitGTK loads into every web process. It refuses
// every load to the automation server's port, loads the application's
// decision module (once a configuration may block: until then every request
// goes through without it), asks it about each sub-resource request, cancels
// the blocked ones and tells the view about them. It never stops a page because
// of its own trouble: without a module everything else loads, and the view
// is told why. The pages' message function is set up here too.

#include "clipboards.hpp"
#include "frame_messages.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zub_base/owned.hpp>
#include <zub_piece_webview/automation_port.hpp>
#include <zub_piece_webview/request_decider.h>
#include <zub_piece_webview/resource_kind.hpp>

namespace {

struct Decider {
    void* handle = nullptr;
    void* decider = nullptr;
    zub_request_decider_configure_fn configure = nullptr;
    zub_request_decider_decide_fn decide = nullptr;
    // A module was asked for; when it is not in use, why.
    bool asked = false;
    std::string failure;
    // Named but not loaded, as its configuration blocks nothing: loading it
    // would hold up the process's first page for no decision.
    std::string waiting_module;
    std::string waiting_prefix;
};

Decider& decider()
{
    static Decider d; // lives as long as the web process
    return d;
}

// The automation server's port, 0 when there is none.
std::uint16_t& automation()
{
    static std::uint16_t port = 0; // set once, before any page
    return port;
}

bool reaches_automation(const char* uri)
{
    if (automation() == 0)
        return false;
    zub_base::Owned<GUri, g_uri_unref> parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
    if (!parsed)
        return false;
    const char* host = g_uri_get_host(parsed.get());
    return host
        && zub_piece_webview::automation_port::reaches(g_uri_get_scheme(parsed.get()), host,
                                                       g_uri_get_port(parsed.get()), automation());
}

template <class F>
F symbol(void* handle, const std::string& prefix, const char* name)
{
    return reinterpret_cast<F>(::dlsym(handle, (prefix + name).c_str()));
}

void fail(std::string why)
{
    std::fprintf(stderr, "ERROR zub_piece_webview: %s\n", why.c_str());
    decider().failure = std::move(why);
}

// A configuration the module could not read in full leaves some pages
// unfiltered: the view is told, while the rest still decides.
void reconfigure(const char* config)
{
    Decider& d = decider();
    if (!d.configure)
        return;
    std::string text = config ? config : "";
    if (d.configure(d.decider, text.data(), text.size()))
        d.failure.clear();
    else
        fail("the request decider could not read all of its configuration; some pages are not filtered");
}

void load(const char* module, const char* prefix, const char* config)
{
    if (!module || !*module)
        return;
    decider().asked = true;
    decider().waiting_module.clear();
    void* handle = ::dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        fail(std::string("the request decider cannot be loaded: ") + (why ? why : module));
        return;
    }
    std::string p = prefix ? prefix : "";
    auto make = symbol<zub_request_decider_new_fn>(handle, p, "_new");
    auto configure = symbol<zub_request_decider_configure_fn>(handle, p, "_configure");
    auto decide = symbol<zub_request_decider_decide_fn>(handle, p, "_decide");
    if (!make || !configure || !decide) {
        fail(std::string("the request decider ") + module + " lacks its entry points");
        ::dlclose(handle);
        return;
    }
    void* d = make();
    if (!d) {
        fail(std::string("the request decider ") + module + " made no decider");
        return;
    }
    decider() = Decider { handle, d, configure, decide, true, {}, {}, {} };
    reconfigure(config);
}

// A configuration that blocks nothing leaves the module unloaded until one that may block comes.
void apply_configuration(const char* module, const char* prefix, const char* config, bool idle)
{
    Decider& d = decider();
    if (d.decide) {
        reconfigure(config);
        return;
    }
    if (!idle) {
        load(module, prefix, config);
        return;
    }
    if (!module || !*module)
        return;
    d.asked = true;
    d.waiting_module = module;
    d.waiting_prefix = prefix ? prefix : "";
}

void report_blocked(WebKitWebPage* page, const char* uri, const char* page_uri, std::string_view kind_name)
{
    GVariant* params = g_variant_new("(sss)", uri, page_uri ? page_uri : "", std::string(kind_name).c_str());
    webkit_web_page_send_message_to_view(page, webkit_user_message_new("zub-blocked", params), nullptr, nullptr,
                                         nullptr);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    // Whatever a page sends there would be read as automation requests.
    if (reaches_automation(uri)) {
        std::fprintf(stderr, "WARN zub_piece_webview: refused a page's load of the automation port: %s\n", uri);
        return TRUE;
    }
    const Decider& d = decider();
    // Addresses of the resource scheme go to the decider too: an application
    // that serves web content under it (as sample sites) filters it like any other.
    if (!d.decide)
        return FALSE;
    const char* page_uri = webkit_web_page_get_uri(page);
    std::optional<std::string_view> accept;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* accept_value = headers ? soup_message_headers_get_one(headers, "Accept") : nullptr;
    if (accept_value)
        accept = accept_value;
    // The page's own document is never a sub-resource.
    bool document = page_uri && std::string_view(uri) == page_uri;
    auto kind = zub_piece_webview::content::infer_kind(uri, accept, document);
    std::string kind_name(zub_piece_webview::content::resource_kind_name(kind));
    char list[128] = { 0 };
    if (!d.decide(d.decider, uri, page_uri ? page_uri : "", kind_name.c_str(), document ? 1 : 0, list, sizeof list))
        return FALSE;
    report_blocked(page, uri, page_uri, kind_name);
    return TRUE;
}

// A load the compiled rule lists stopped never reaches `send-request`; the
// engine says so only on the page's console, in these words.
constexpr std::string_view RULES_BLOCKED = "Content blocker prevented frame displaying ";
constexpr std::string_view RULES_BLOCKED_SOURCE = " from loading a resource from ";

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer)
{
    const char* text = webkit_console_message_get_text(message);
    if (!text || !std::string_view(text).starts_with(RULES_BLOCKED))
        return;
    std::string_view said(text);
    auto at = said.find(RULES_BLOCKED_SOURCE, RULES_BLOCKED.size());
    if (at == std::string_view::npos)
        return;
    std::string uri(said.substr(at + RULES_BLOCKED_SOURCE.size()));
    if (uri.empty())
        return;
    const char* page_uri = webkit_web_page_get_uri(page);
    auto kind = zub_piece_webview::content::infer_kind(uri, std::nullopt, false);
    report_blocked(page, uri.c_str(), page_uri, zub_piece_webview::content::resource_kind_name(kind));
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Tells the view that the filter runs here, and whether it decides.
void tell(WebKitWebPage* page)
{
    const Decider& d = decider();
    if (d.asked) {
        bool deciding = d.decide || !d.waiting_module.empty();
        GVariant* params = g_variant_new("(bs)", deciding ? TRUE : FALSE, d.failure.c_str());
        webkit_web_page_send_message_to_view(page, webkit_user_message_new("zub-filter", params), nullptr, nullptr, nullptr);
    }
}

std::vector<WebKitWebPage*>& pages()
{
    static std::vector<WebKitWebPage*> p; // the web process's main thread
    return p;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
    pages().push_back(page);
    g_object_weak_ref(
        G_OBJECT(page), [](gpointer, GObject* gone) { std::erase(pages(), reinterpret_cast<WebKitWebPage*>(gone)); }, nullptr);
    // Before the page's first load commits, which the view checks for.
    tell(page);
}

// The application's configuration changed (an engine compiled since this
// process started): the pages here decide with it from now on.
gboolean on_message(WebKitWebProcessExtension*, WebKitUserMessage* message, gpointer)
{
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::string_view(name) != "zub-filter-config")
        return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) {
        const char* config = nullptr;
        gboolean idle = FALSE;
        g_variant_get(params, "(&sb)", &config, &idle);
        std::string before = decider().failure;
        // Copies: a load clears what waited.
        std::string module = decider().waiting_module;
        std::string prefix = decider().waiting_prefix;
        apply_configuration(module.c_str(), prefix.c_str(), config, idle);
        if (decider().failure != before)
            for (WebKitWebPage* page : pages())
                tell(page);
    }
    return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension* extension,
                                                                                       const GVariant* data)
{
    const char* module = nullptr;
    const char* prefix = nullptr;
    const char* config = nullptr;
    guint16 port = 0;
    gboolean idle = FALSE;
    if (data && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE("(sssqb)")))
        g_variant_get(const_cast<GVariant*>(data), "(&s&s&sqb)", &module, &prefix, &config, &port, &idle);
    automation() = port;
    apply_configuration(module, prefix, config, idle);
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(on_message), nullptr);
    zub_frame_messages::connect();
    zub_clipboards::leave_to_the_browser();
}
