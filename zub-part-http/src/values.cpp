#include <zub_part_http/error.hpp>
#include <zub_part_http/request.hpp>
#include <zub_part_http/response.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <zub_base/ascii.hpp>
#include <zub_base/utf8.hpp>
#include <zub_part_http/digest.hpp>

namespace zub_part_http {

namespace {

constexpr std::string_view METHOD_NAMES[] = {
    "GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "OPTIONS", "PROPFIND",
    "PROPPATCH", "MKCOL", "COPY", "MOVE", "LOCK", "UNLOCK", "REPORT",
};

using zub_base::ascii::trim;

std::atomic<std::uint64_t> g_boundaries { 0 };

} // namespace

std::string HttpError::to_string() const
{
    switch (m_kind) {
    case Kind::BadUrl: return "bad url: " + m_detail;
    case Kind::TimedOut: return "request timed out";
    case Kind::NameResolution: return "host name resolution failed";
    case Kind::Connection: return "connection failed";
    case Kind::Tls: return "TLS failure: " + m_detail;
    case Kind::Message: return m_detail;
    case Kind::Cancelled: return "request cancelled";
    case Kind::Unsupported: return "not supported on this platform";
    case Kind::TooManyRedirects: return "too many redirects";
    case Kind::Status: return "unexpected status " + m_detail;
    case Kind::TooLarge: return "response exceeds " + m_detail + " bytes";
    }
    return {};
}

std::string_view method_name(Method method) { return METHOD_NAMES[static_cast<std::size_t>(method)]; }

std::optional<Method> parse_method(std::string_view text)
{
    for (std::size_t i = 0; i < std::size(METHOD_NAMES); ++i)
        if (header_name_eq(METHOD_NAMES[i], text))
            return static_cast<Method>(i);
    return std::nullopt;
}

bool header_name_eq(std::string_view a, std::string_view b) { return zub_base::ascii::equals_ignoring_case(a, b); }

std::optional<std::string> find_header(const Headers& headers, std::string_view name)
{
    for (const auto& [n, v] : headers)
        if (header_name_eq(n, name))
            return v;
    return std::nullopt;
}

std::vector<std::string> Head::headers_named(std::string_view name) const
{
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (header_name_eq(n, name))
            out.push_back(v);
    return out;
}

std::unique_ptr<Reader> SharedReader::take()
{
    std::lock_guard lock(m_mutex);
    return std::move(m_reader);
}

Form::Form()
{
    std::uint64_t n = g_boundaries.fetch_add(1, std::memory_order_relaxed);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = now.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    auto digest = sha256(std::to_string(n) + ":" + std::to_string(nanos));
    m_boundary = "zub-" + hex(digest.data(), 12);
}

std::string Form::content_type() const { return "multipart/form-data; boundary=" + m_boundary; }

Form& Form::text(std::string name, std::string_view value)
{
    m_parts.push_back({ std::move(name), Bytes(value.begin(), value.end()), std::nullopt, std::nullopt });
    return *this;
}

Form& Form::bytes(std::string name, Bytes data, std::optional<std::string> filename, std::optional<std::string> content_type)
{
    m_parts.push_back({ std::move(name), std::move(data), std::move(filename), std::move(content_type) });
    return *this;
}

Form& Form::file(std::string name, std::filesystem::path path, std::optional<std::string> filename,
                 std::optional<std::string> content_type)
{
    m_parts.push_back({ std::move(name), std::move(path), std::move(filename), std::move(content_type) });
    return *this;
}

Request Request::get(std::string_view url)
{
    Request r;
    r.url = std::string(url);
    return r;
}

Request& Request::header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::basic_auth(std::string_view user, std::string_view password)
{
    std::string credentials = std::string(user) + ":" + std::string(password);
    return header("Authorization", "Basic " + base64_encode(credentials));
}

Request& Request::bearer(std::string_view token) { return header("Authorization", "Bearer " + std::string(token)); }

Request& Request::bytes(Bytes data)
{
    body.value = std::make_shared<const Bytes>(std::move(data));
    return *this;
}

Request& Request::form(Form f)
{
    body.value = std::move(f);
    return *this;
}

Request& Request::set_priority(float p)
{
    priority = p != p ? 0.0f : std::clamp(p, 0.0f, 1.0f);
    return *this;
}

Request& Request::conditional(const CacheValidators& validators)
{
    if (method != Method::Get && method != Method::Head)
        return *this;
    std::erase_if(headers, [](const Header& h) {
        return header_name_eq(h.first, "If-None-Match") || header_name_eq(h.first, "If-Modified-Since");
    });
    if (validators.etag)
        if (auto v = valid_validator(*validators.etag))
            headers.emplace_back("If-None-Match", *v);
    if (validators.last_modified)
        if (auto v = valid_validator(*validators.last_modified))
            headers.emplace_back("If-Modified-Since", *v);
    return *this;
}

std::string Response::text() const
{
    return zub_base::utf8::make_valid(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

std::optional<std::string> valid_validator(std::string_view text)
{
    std::string_view t = trim(text);
    if (t.empty() || t.size() > 8192)
        return std::nullopt;
    for (char c : t) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return std::nullopt;
    }
    return std::string(t);
}

bool CacheValidators::is_empty() const
{
    return !(etag && valid_validator(*etag)) && !(last_modified && valid_validator(*last_modified));
}

CacheValidators CacheValidators::updated(const CacheValidators& previous, const Response& response)
{
    auto candidate = [&](std::string_view name) -> std::optional<std::string> {
        auto h = response.header(name);
        return h ? valid_validator(*h) : std::nullopt;
    };
    auto etag = candidate("etag");
    auto last_modified = candidate("last-modified");
    if (response.status >= 200 && response.status <= 299)
        return { etag, last_modified };
    if (response.status == 304)
        return { etag ? etag : previous.etag, last_modified ? last_modified : previous.last_modified };
    return previous;
}

} // namespace zub_part_http
