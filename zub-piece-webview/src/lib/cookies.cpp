#include <zub_piece_webview/cookies.hpp>

#include <string>

#include <zub_base/ascii.hpp>
#include <zub_url/public_suffix.hpp>
#include <zub_url/url.hpp>
#include <zub_base/parse.hpp>

namespace zub_piece_webview {

namespace {

using zub_base::ascii::lower;
using zub_base::ascii::trim;

bool http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// The parts of a text split at a separator, each trimmed.
std::vector<std::string_view> split_trimmed(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        parts.push_back(trim(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

bool path_matches(std::string_view request_path, std::string_view cookie_path)
{
    if (cookie_path.empty())
        cookie_path = "/";
    if (request_path == cookie_path)
        return true;
    if (!request_path.starts_with(cookie_path))
        return false;
    return cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/';
}

} // namespace

bool cookie_matches(std::string_view url, std::string_view domain, std::string_view path, bool secure)
{
    auto parsed = zub_url::Url::parse(url);
    if (!parsed || !http_scheme(parsed->scheme()))
        return false;
    if (secure && parsed->scheme() != "https")
        return false;
    std::string host = lower(parsed->hostname());
    std::string d = lower(domain);
    std::string_view t = d;
    while (t.starts_with('.'))
        t.remove_prefix(1);
    bool domain_ok = host == t;
    if (!domain_ok && d.starts_with('.') && !t.empty())
        domain_ok = host.size() > t.size() && std::string_view(host).ends_with(t) && host[host.size() - t.size() - 1] == '.';
    if (!domain_ok)
        return false;
    return path_matches(parsed->pathname(), path);
}

bool cookie_acceptable(std::string_view url, std::string_view cookie)
{
    // One header value: no line breaks.
    if (cookie.find_first_of("\r\n") != std::string_view::npos)
        return false;
    // An http(s) address.
    auto parsed = zub_url::Url::parse(url);
    if (!parsed || !http_scheme(parsed->scheme()))
        return false;
    bool https = parsed->scheme() == "https";
    std::string host = lower(parsed->hostname());

    // name=value first.
    auto parts = split_trimmed(cookie, ';');
    auto eq = parts[0].find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view name = parts[0].substr(0, eq);

    // The attributes.
    bool secure = false;
    bool has_domain = false;
    bool root_path = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        auto at = part.find('=');
        std::string key = lower(trim(part.substr(0, at)));
        std::string_view value = at == std::string_view::npos ? std::string_view() : trim(part.substr(at + 1));
        if (key == "path") {
            root_path = value == "/";
        } else if (key == "secure") {
            secure = true;
        } else if (key == "domain") {
            std::string_view d = value;
            while (d.starts_with('.'))
                d.remove_prefix(1);
            std::string domain = lower(d);
            if (domain.empty() || zub_url::is_public_suffix(domain))
                return false;
            if (domain != host) {
                if (parsed->host_type() != zub_url::HostType::Domain)
                    return false;
                if (host.size() <= domain.size() || !std::string_view(host).ends_with(domain)
                    || host[host.size() - domain.size() - 1] != '.')
                    return false;
            }
            has_domain = true;
        }
    }
    // Secure and the name prefixes.
    if (secure && !https)
        return false;
    if (name.starts_with("__Secure-") && !(secure && https))
        return false;
    if (name.starts_with("__Host-") && !(secure && https && !has_domain && root_path))
        return false;
    return true;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text)
{
    return zub_base::parse::base64(text, zub_base::parse::Base64::Lenient);
}

} // namespace zub_piece_webview
