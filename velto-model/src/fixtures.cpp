// Fixture address mapping. Candidate files are keys of the embedded table; the
// provider never joins them onto a directory.

#include <velto_model/fixtures.hpp>

#include <zub_base/ascii.hpp>

#include "text.hpp"

namespace velto_model::fixtures {

namespace {

// "https" or "http" when the text begins with that scheme and "://" (lower case only).
std::string_view web_scheme(std::string_view text)
{
    if (text.starts_with("https://"))
        return "https";
    if (text.starts_with("http://"))
        return "http";
    return {};
}

} // namespace

FixtureUrls::FixtureUrls(std::string_view base) : m_base(base)
{
    if (!m_base.ends_with('/'))
        m_base.push_back('/');
}

std::string FixtureUrls::to_logical(std::string_view address) const
{
    if (!address.starts_with(m_base))
        return std::string(address);
    std::string_view rest = address.substr(m_base.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::string(address);
    std::string_view scheme = rest.substr(0, slash);
    if (scheme != "http" && scheme != "https")
        return std::string(address);
    std::string out(scheme);
    out += "://";
    out += rest.substr(slash + 1);
    return out;
}

std::string FixtureUrls::to_physical(std::string_view address) const
{
    std::string_view scheme = web_scheme(address);
    if (scheme.empty())
        return std::string(address);
    std::string_view rest = address.substr(scheme.size() + 3);
    std::string_view host = rest.substr(0, rest.find_first_of("/?:#"));
    if (host == "localhost" || host == "127.0.0.1")
        return std::string(address);
    std::string out = m_base;
    out += scheme;
    out += '/';
    if (rest.find('/') != std::string_view::npos) {
        out += rest;
    } else if (std::size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        out += rest.substr(0, mark);
        out += '/';
        out += rest.substr(mark);
    } else {
        out += rest;
        out += '/';
    }
    return out;
}

std::string FixtureUrls::rewrite_html(std::string_view html) const
{
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        out.push_back(c);
        ++i;
        if (c != '"' && c != '\'' && c != '(')
            continue;
        std::string_view scheme = web_scheme(html.substr(i));
        if (scheme.empty())
            continue;
        out += m_base;
        out += scheme;
        out += '/';
        i += scheme.size() + 3;
    }
    return out;
}

std::optional<FixtureRequest> parse_request(std::string_view path)
{
    while (path.starts_with('/'))
        path.remove_prefix(1);
    std::size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view scheme = path.substr(0, slash);
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    std::string_view rest = path.substr(slash + 1);
    std::size_t next = rest.find('/');
    std::string_view host = rest.substr(0, next);
    if (host.empty())
        return std::nullopt;
    FixtureRequest request;
    request.scheme = std::string(scheme);
    request.host = text::ascii_lower(host);
    request.path = next == std::string_view::npos ? std::string("/") : std::string(rest.substr(next));
    return request;
}

std::vector<std::string> candidate_files(const FixtureRequest& request)
{
    std::string host(text::strip_once(request.host, "www."));
    std::string_view rest = request.path;
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    std::string prefix = host + "/";
    if (rest.empty())
        return { prefix + "index.html" };
    std::string path = prefix + std::string(rest);
    if (rest.ends_with('/'))
        return { path + "index.html" };
    std::size_t last_slash = rest.rfind('/');
    std::string_view last = last_slash == std::string_view::npos ? rest : rest.substr(last_slash + 1);
    if (last.find('.') != std::string_view::npos)
        return { path };
    return { path, path + ".html", path + "/index.html" };
}

std::string_view mime_for(std::string_view path)
{
    struct Type {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr Type TYPES[] = {
        { "html", "text/html; charset=utf-8" },
        { "htm", "text/html; charset=utf-8" },
        { "css", "text/css; charset=utf-8" },
        { "js", "text/javascript; charset=utf-8" },
        { "json", "application/json" },
        { "txt", "text/plain; charset=utf-8" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "gif", "image/gif" },
        { "webp", "image/webp" },
        { "svg", "image/svg+xml" },
        { "ico", "image/x-icon" },
    };
    std::size_t dot = path.rfind('.');
    std::string extension = text::ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
    for (const Type& type : TYPES)
        if (type.extension == extension)
            return type.mime;
    return "application/octet-stream";
}

std::string escape_html(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    zub_base::ascii::append_markup_escaped(text, out);
    return out;
}

} // namespace velto_model::fixtures
