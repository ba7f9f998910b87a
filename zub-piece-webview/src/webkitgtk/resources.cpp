// The resource scheme for WebKitGTK views: requests run on the resource
// pool and are answered back on the main thread. Inline sites are served
// under "zub-resource://site/{name}/", confined to their asset folder.

#include "internal.hpp"
#include "owned.hpp"

#include <libsoup/soup.h>

#include <filesystem>

#include <zub_base/files.hpp>
#include <zub_base/g_object.hpp>
#include <zub_piece_webview/resources.hpp>
#include <zub_spec/resource.hpp>

namespace zub_piece_webview::resources_webkitgtk {

namespace {

namespace fs = std::filesystem;

inline constexpr std::string_view SITE_PREFIX = "zub-resource://site/";

struct Answer {
    zub_base::GObjectRef<WebKitURISchemeRequest> request;
    std::optional<resources::ResourceResponse> response;
};

gboolean deliver(gpointer data)
{
    std::unique_ptr<Answer> a(static_cast<Answer*>(data));
    const auto& r = *a->response;
    zub_base::OwnedBytes bytes(r.body ? g_bytes_new(r.body->data(), r.body->size()) : g_bytes_new(nullptr, 0));
    auto stream = zub_base::adopt_object(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto held = zub_base::adopt_object(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    WebKitURISchemeResponse* response = held.get();
    webkit_uri_scheme_response_set_status(response, r.status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
    webkitgtk_owned::OwnedMessageHeaders headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : r.headers)
        soup_message_headers_replace(headers.get(), name.c_str(), value.c_str());
    soup_message_headers_replace(headers.get(), "Content-Type", r.mime.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response, headers.release());
    webkit_uri_scheme_request_finish_with_response(a->request.get(), response);
    return G_SOURCE_REMOVE;
}

// A file of an inline site; nothing outside the site's folder is served.
resources::ResourceResponse site_file(const std::string& url, const std::string& method)
{
    std::string_view rest = std::string_view(url).substr(SITE_PREFIX.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return resources::ResourceResponse::not_found();
    std::string site(rest.substr(0, slash));
    zub_base::OwnedString decoded(g_uri_unescape_string(std::string(rest.substr(slash + 1)).c_str(), nullptr));
    if (!decoded)
        return resources::ResourceResponse::error(400);
    std::string path = decoded.get();
    auto dir = zub_spec::resource::resolve_asset_dir(site);
    if (!dir)
        return resources::ResourceResponse::not_found();
    // Opened below the folder the lookup holds, never by a name checked
    // first and opened later, so a link swapped in meanwhile is not followed out.
    auto entry = zub_spec::resource::open_beneath(*dir, path);
    if (entry.is_ok() && entry->kind == zub_spec::resource::Found::Kind::Folder)
        entry = zub_spec::resource::open_beneath(*entry, "index.html");
    if (entry.is_error())
        return entry.error() == zub_spec::resource::BeneathError::Outside ? resources::ResourceResponse::error(403)
                                                                          : resources::ResourceResponse::not_found();
    auto bytes = entry->read();
    if (!bytes)
        return resources::ResourceResponse::not_found();
    const fs::path& file = entry->path;
    std::string mime(resources::mime_for_path(file.string()));
    resources::ResourceResponse response(mime, std::move(*bytes));
    if (method == "HEAD")
        response.body = std::make_shared<const std::vector<std::uint8_t>>();
    return response;
}

void on_request(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string range;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (const char* r = soup_message_headers_get_one(headers, "Range"))
            range = r;
    std::uint64_t provider = 0;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        if (auto nav = webkitgtk_web::delegate_of(view))
            provider = nav->resources;
    auto* answer = new Answer { zub_base::GObjectRef<WebKitURISchemeRequest>::ref(request), std::nullopt };
    resources::background([answer, provider, url = std::string(uri ? uri : ""), method = std::string(method ? method : "GET"),
                           range = std::move(range)] {
        if (url.starts_with(SITE_PREFIX))
            answer->response = site_file(url, method);
        else
            answer->response = resources::respond(provider, url, method, range);
        g_idle_add_full(G_PRIORITY_DEFAULT, deliver, answer, nullptr);
    });
}

} // namespace

void install(WebKitWebContext* context)
{
    webkit_web_context_register_uri_scheme(context, std::string(resources::SCHEME).c_str(), on_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          std::string(resources::SCHEME).c_str());
}

} // namespace zub_piece_webview::resources_webkitgtk
