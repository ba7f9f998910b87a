#include <zub_piece_webview/resources.hpp>

#include <atomic>
#include <map>
#include <mutex>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>
#include <zub_url/percent_encoding.hpp>
#include <zub_url/url.hpp>

namespace zub_piece_webview::resources {

struct Provider {
    Handler handler;
    std::uint64_t id = 0;
    ~Provider();
};

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, std::weak_ptr<Provider>> providers;
};

// Leaked: pool threads may still look numbers up while the process exits.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

std::atomic<std::uint64_t> next_provider { 1 };

Bytes share(std::vector<std::uint8_t> bytes) { return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)); }

bool is_token_char(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool header_name_ok(std::string_view name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (!is_token_char(c))
            return false;
    return true;
}

// Tab and U+0020..U+00FF without U+007F, read as UTF-8 characters.
bool header_value_ok(std::string_view value)
{
    std::size_t pos = 0;
    while (pos < value.size()) {
        auto cp = zub_base::utf8::decode(value, pos);
        if (!cp)
            return false;
        if (*cp == '\t')
            continue;
        if (*cp < 0x20 || *cp == 0x7F || *cp > 0xFF)
            return false;
    }
    return true;
}

bool reserved_header(std::string_view name)
{
    for (std::string_view r : { "content-type", "content-length", "content-range", "accept-ranges", "cache-control",
                                "x-content-type-options" })
        if (zub_base::ascii::equals_ignoring_case(name, r))
            return true;
    return false;
}

bool path_allowed(std::string_view path)
{
    if (path.starts_with('/') || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

} // namespace

Provider::~Provider()
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().providers.find(id);
    // A handle that never shared its number leaves nothing to remove.
    if (it != registry().providers.end() && it->second.expired())
        registry().providers.erase(it);
}

// ---- Responses

ResourceResponse::ResourceResponse(std::string mime_, std::vector<std::uint8_t> body_)
    : mime(std::move(mime_)), body(share(std::move(body_)))
{
}

ResourceResponse::ResourceResponse(std::string mime_, std::string_view body_)
    : mime(std::move(mime_)), body(share(std::vector<std::uint8_t>(body_.begin(), body_.end())))
{
}

ResourceResponse ResourceResponse::error(std::uint16_t status)
{
    ResourceResponse response("text/plain", std::vector<std::uint8_t> {});
    response.status = status;
    return response;
}

std::string_view ResourceResponse::body_text() const
{
    if (!body || body->empty())
        return {};
    return { reinterpret_cast<const char*>(body->data()), body->size() };
}

std::optional<std::string_view> ResourceResponse::header(std::string_view name) const
{
    for (const auto& [n, v] : headers)
        if (zub_base::ascii::equals_ignoring_case(n, name))
            return std::string_view(v);
    return std::nullopt;
}

// ---- Providers

ResourceProvider ResourceProvider::create(Handler handler)
{
    auto provider = std::make_shared<Provider>();
    provider->handler = std::move(handler);
    provider->id = next_provider.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard lock(registry().mutex);
        registry().providers[provider->id] = provider;
    }
    return ResourceProvider(std::move(provider));
}

std::uint64_t ResourceProvider::id() const { return m_provider->id; }

std::string ResourceProvider::base_url() const { return fmt::format("zub-resource://p{}/", m_provider->id); }

std::string ResourceProvider::url(std::string_view path) const
{
    std::string out = base_url();
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        for (unsigned char c : segment) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                out += static_cast<char>(c);
            else
                out += fmt::format("%{:02X}", c);
        }
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

std::string ResourceProvider::debug_text() const { return fmt::format("ResourceProvider({})", m_provider->id); }

// ---- Answering

std::optional<std::pair<std::uint64_t, std::uint64_t>> byte_range(std::string_view range, std::uint64_t total)
{
    if (total == 0 || range.size() <= 6 || !range.starts_with("bytes="))
        return std::nullopt;
    std::string_view rest = range.substr(6);
    auto dash = rest.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    std::string_view first = rest.substr(0, dash);
    std::string_view last = rest.substr(dash + 1);
    if (!first.empty()) {
        auto start = zub_base::parse::decimal<std::uint64_t>(first);
        if (!start)
            return std::nullopt;
        std::uint64_t end = total - 1;
        if (!last.empty()) {
            auto parsed = zub_base::parse::decimal<std::uint64_t>(last);
            if (!parsed)
                return std::nullopt;
            end = std::min(*parsed, total - 1);
        }
        if (*start < total && end >= *start)
            return std::pair { *start, end };
        return std::nullopt;
    }
    if (last.empty())
        return std::nullopt;
    auto n = zub_base::parse::decimal<std::uint64_t>(last);
    if (!n || *n == 0)
        return std::nullopt;
    return std::pair { *n > total ? 0 : total - *n, total - 1 };
}

std::string_view mime_for_path(std::string_view path)
{
    auto dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
    static constexpr std::pair<std::string_view, std::string_view> TABLE[] = {
        { "html", "text/html" },       { "htm", "text/html" },        { "xhtml", "application/xhtml+xml" },
        { "css", "text/css" },         { "js", "text/javascript" },   { "mjs", "text/javascript" },
        { "json", "application/json" }, { "wasm", "application/wasm" }, { "png", "image/png" },
        { "jpg", "image/jpeg" },       { "jpeg", "image/jpeg" },      { "gif", "image/gif" },
        { "webp", "image/webp" },      { "svg", "image/svg+xml" },    { "woff", "font/woff" },
        { "woff2", "font/woff2" },     { "ttf", "font/ttf" },         { "otf", "font/otf" },
    };
    for (const auto& [e, mime] : TABLE)
        if (e == ext)
            return mime;
    return "application/octet-stream";
}

ResourceResponse respond(std::uint64_t provider_id, std::string_view url, std::string_view method, std::string_view range)
{
    // The provider, kept alive for the length of the request.
    std::shared_ptr<Provider> provider;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().providers.find(provider_id);
        if (it != registry().providers.end())
            provider = it->second.lock();
    }
    if (!provider)
        return ResourceResponse::error(410);

    // The address and its path.
    auto parsed = zub_url::Url::parse(url);
    if (!parsed)
        return ResourceResponse::error(400);
    std::string base = fmt::format("zub-resource://p{}/", provider_id);
    if (!url.starts_with(base))
        return ResourceResponse::error(403);
    std::string_view raw = url.substr(base.size());
    raw = raw.substr(0, raw.find_first_of("?#"));
    std::string path = zub_url::percent_decode(raw);
    if (!zub_base::utf8::is_valid(path))
        return ResourceResponse::error(400);
    if (!path_allowed(path))
        return ResourceResponse::error(403);

    // Only reads.
    if (method != "GET" && method != "HEAD")
        return ResourceResponse::error(405);

    // The handler; a panic inside it is a 500.
    ResourceRequest request;
    request.path = std::move(path);
    if (auto query = parsed->query())
        request.query = std::string(*query);
    request.method = std::string(method);
    ResourceResponse response = ResourceResponse::error(500);
    try {
        response = provider->handler(request);
    } catch (...) {
        response = ResourceResponse::error(500);
    }

    // Redirects and other statuses, or a media type that would break its header line.
    bool status_ok = (response.status >= 200 && response.status <= 299) || (response.status >= 400 && response.status <= 599);
    if (!status_ok || response.mime.find_first_of("\r\n") != std::string::npos)
        return ResourceResponse::error(500);
    if (!response.body)
        response.body = share({});

    // The handler's headers that are well formed and not ours, then ours.
    std::vector<std::pair<std::string, std::string>> headers;
    for (auto& [name, value] : response.headers)
        if (header_name_ok(name) && header_value_ok(value) && !reserved_header(name))
            headers.emplace_back(std::move(name), std::move(value));
    headers.emplace_back("Cache-Control", "no-store");
    headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers = std::move(headers);

    // Empty statuses and ranges.
    if (response.status == 204 || response.status == 205)
        response.body = share({});
    if (response.status == 200) {
        response.headers.emplace_back("Accept-Ranges", "bytes");
        if (method == "GET" && !range.empty()) {
            std::uint64_t total = response.body->size();
            if (auto r = byte_range(range, total)) {
                response.status = 206;
                response.body = share(std::vector<std::uint8_t>(response.body->begin() + static_cast<std::ptrdiff_t>(r->first),
                                                                response.body->begin() + static_cast<std::ptrdiff_t>(r->second) + 1));
                response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", r->first, r->second, total));
            } else {
                response.status = 416;
                response.body = share({});
                response.headers.emplace_back("Content-Range", fmt::format("bytes */{}", total));
            }
        }
    }

    // The length a GET gives, also for HEAD.
    response.headers.emplace_back("Content-Length", std::to_string(response.body->size()));
    if (method == "HEAD")
        response.body = share({});
    return response;
}

// ---- The C form

std::unique_ptr<WireResponse> wire(ResourceResponse response)
{
    auto out = std::make_unique<WireResponse>(WireResponse { 0, {}, {}, std::move(response) });
    out->status = out->response.status;
    if (out->response.mime.find('\0') == std::string::npos)
        out->mime = out->response.mime;
    std::string headers;
    for (const auto& [name, value] : out->response.headers) {
        headers += name;
        headers += ": ";
        headers += value;
        headers += "\r\n";
    }
    if (headers.find('\0') == std::string::npos)
        out->headers = std::move(headers);
    return out;
}

} // namespace zub_piece_webview::resources
