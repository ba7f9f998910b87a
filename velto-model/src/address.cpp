// Address-field classification: an address to open, terms to search for, or nothing.

#include <velto_model/address.hpp>

#include "text.hpp"
#include "tld_sets.hpp"

#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>
#include <zub_url/url.hpp>

#include <algorithm>
#include <array>

namespace velto_model::address {

namespace {

constexpr std::array<std::string_view, 12> ACCEPTED_SCHEMES = {
    "http", "https", "file", "data", "maps", "tel", "sms", "about", "mailto", "facetime", "itms-apps", "view-source",
};

bool is_scheme_char(char c)
{
    return text::is_ascii_alpha(c) || text::is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}

bool is_label_char(char32_t cp)
{
    return cp == '-' || cp == '_' || text::is_alphanumeric(cp);
}

bool contains(std::span<const std::string_view> sorted, std::string_view value)
{
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

// An address typed with one of the accepted schemes.
std::optional<std::string> with_scheme(std::string_view text)
{
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view candidate = text.substr(0, colon);
    if (candidate.empty() || !std::all_of(candidate.begin(), candidate.end(), is_scheme_char))
        return std::nullopt;
    // "localhost:8080" is a host with a port, not the scheme "localhost".
    if (colon + 1 < text.size() && text::is_ascii_digit(text[colon + 1])
        && text.find("://") == std::string_view::npos)
        return std::nullopt;
    std::string scheme = text::ascii_lower(candidate);
    if (std::find(ACCEPTED_SCHEMES.begin(), ACCEPTED_SCHEMES.end(), scheme) == ACCEPTED_SCHEMES.end())
        return std::nullopt;

    if (text::has_white_space(text)) {
        bool web = scheme == "http" || scheme == "https";
        bool parse_anyway = scheme == "data";
        if (web && colon + 1 < text.size() && text[colon + 1] == '/') {
            std::string_view after = text.substr(colon + 1);
            while (after.starts_with('/'))
                after.remove_prefix(1);
            std::string_view authority = after.substr(0, after.find_first_of("/?#"));
            parse_anyway = !text::has_white_space(authority);
        }
        if (!parse_anyway)
            return std::nullopt;
    }

    auto parsed = zub_url::Url::parse(text);
    if (!parsed)
        return std::nullopt;
    if ((parsed->scheme() == "http" || parsed->scheme() == "https")
        && (parsed->host_type() == zub_url::HostType::None || parsed->hostname().empty()))
        return std::nullopt;
    return std::string(parsed->href());
}

// An address typed without a scheme: a host, perhaps with user information,
// port and path.
std::optional<std::string> without_scheme(std::string_view text)
{
    if (text::has_white_space(text))
        return std::nullopt;
    std::size_t authority_end = text.find_first_of("/?#");
    std::string_view authority = text.substr(0, authority_end);
    std::string_view rest = authority_end == std::string_view::npos ? std::string_view() : text.substr(authority_end);

    std::string_view host_port = authority;
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        // A bare e-mail address is a search; "user:password@host" is an address.
        std::string_view userinfo = authority.substr(0, at);
        if (userinfo.find(':') == std::string_view::npos || userinfo.starts_with(':'))
            return std::nullopt;
        host_port = authority.substr(at + 1);
    }
    if (host_port.empty())
        return std::nullopt;

    std::string_view host = host_port;
    std::optional<std::string_view> port;
    if (host_port.starts_with('[')) {
        std::size_t close = host_port.find(']', 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host_port.substr(0, close + 1);
        if (close + 1 < host_port.size()) {
            if (host_port[close + 1] != ':' || close + 2 >= host_port.size())
                return std::nullopt;
            port = host_port.substr(close + 2);
        }
    } else if (std::size_t colon = host_port.rfind(':'); colon != std::string_view::npos) {
        port = host_port.substr(colon + 1);
        if (port->empty())
            return std::nullopt;
        host = host_port.substr(0, colon);
    }
    // A URL's port may carry leading zeros.
    if (port && !zub_base::parse::decimal<std::uint16_t>(*port))
        return std::nullopt;
    if (host.empty())
        return std::nullopt;

    std::string lower_host = text::ascii_lower(host);
    bool has_dot = lower_host.find('.') != std::string::npos;
    std::string_view scheme;
    if (lower_host == "localhost" || lower_host.ends_with(".localhost") || is_ip_literal(lower_host))
        scheme = "http";
    else if (port && !has_dot)
        scheme = "http";
    else if (has_dot)
        scheme = valid_hostname(lower_host) && known_tld(lower_host) ? "https" : "";
    else
        scheme = !rest.empty() && rest.starts_with('/') && valid_label(lower_host) ? "http" : "";
    if (scheme.empty())
        return std::nullopt;

    std::string address(scheme);
    address += "://";
    address += text;
    auto parsed = zub_url::Url::parse(address);
    if (!parsed || parsed->host_type() == zub_url::HostType::None)
        return std::nullopt;
    return std::string(parsed->href());
}

} // namespace

Classified classify(std::string_view input)
{
    std::string_view trimmed = text::trim(input);
    if (trimmed.empty())
        return Classified::nothing();
    if (trimmed.starts_with('?')) {
        std::string_view terms = text::trim(trimmed.substr(1));
        if (terms.empty())
            return Classified::nothing();
        return Classified::search(std::string(terms));
    }
    if (auto address = with_scheme(trimmed))
        return Classified::url(std::move(*address));
    if (auto address = without_scheme(trimmed))
        return Classified::url(std::move(*address));
    return Classified::search(std::string(trimmed));
}

std::optional<std::string> home_page(std::string_view text)
{
    Classified classified = classify(text);
    if (!classified.is_url())
        return std::nullopt;
    return classified.text();
}

bool valid_label(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    std::size_t pos = 0;
    while (pos < label.size()) {
        auto cp = zub_base::utf8::decode(label, pos);
        if (!cp || !is_label_char(*cp))
            return false;
    }
    return true;
}

bool valid_hostname(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    while (true) {
        std::size_t dot = host.find('.');
        if (!valid_label(host.substr(0, dot)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        host.remove_prefix(dot + 1);
    }
}

bool known_tld(std::string_view host)
{
    if (host.ends_with('.'))
        host.remove_suffix(1);
    std::size_t dot = host.rfind('.');
    std::string_view label = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (label.size() >= 4 && label.starts_with("xn--"))
        return true;
    if (std::any_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return true;
    if (label.empty() || !std::all_of(label.begin(), label.end(), text::is_ascii_alpha))
        return false;
    return contains(tld::COUNTRY, label) || contains(tld::GENERIC, label) || label == "test" || label == "example"
        || label == "invalid";
}

bool is_ip_literal(std::string_view host)
{
    if (host.starts_with('[')) {
        // Only a lone bracketed literal: "[::1]@host" would parse as user information.
        if (host.find(']') != host.size() - 1)
            return false;
        std::string address = "http://";
        address += host;
        address += '/';
        auto parsed = zub_url::Url::parse(address);
        return parsed && parsed->host_type() == zub_url::HostType::Ipv6;
    }
    int pieces = 0;
    while (true) {
        std::size_t dot = host.find('.');
        if (!zub_base::parse::decimal<std::uint8_t>(host.substr(0, dot)) || ++pieces > 4)
            return false;
        if (dot == std::string_view::npos)
            return pieces == 4;
        host.remove_prefix(dot + 1);
    }
}

bool is_local_host(std::string_view host)
{
    if (host.empty())
        return true;
    std::string lower = text::ascii_lower(host);
    if (lower == "localhost" || lower.ends_with(".localhost") || lower.ends_with(".local"))
        return true;
    if (lower.find('.') == std::string::npos)
        return true;
    return is_ip_literal(lower) || lower.starts_with('[');
}

} // namespace velto_model::address
