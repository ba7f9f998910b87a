#include <velto_filters/request.hpp>

#include <algorithm>
#include <array>

#include <zub_url/public_suffix.hpp>

#include "domains.hpp"
#include "hashing.hpp"

namespace velto_filters {

using namespace detail;

namespace {

constexpr std::array<std::string_view, 12> TYPE_TEXTS {
    "document", "subdocument", "script", "stylesheet", "image", "font",
    "media", "xmlhttprequest", "websocket", "ping", "object", "other",
};

bool is_scheme_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char c) { return is_scheme_start(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Length of the scheme before its ":", or none when the address has no scheme.
std::optional<std::size_t> scheme_length(std::string_view address)
{
    if (address.empty() || !is_scheme_start(address[0]))
        return std::nullopt;
    std::size_t i = 1;
    while (i < address.size() && is_scheme_char(address[i]))
        ++i;
    if (i >= address.size() || address[i] != ':')
        return std::nullopt;
    return i;
}

struct HostSpan {
    std::size_t begin = 0;
    std::size_t length = 0;
};

// The host inside an address that has an authority ("scheme://"): user
// information and the port are left out, brackets of an IPv6 literal too.
HostSpan find_host(std::string_view address, std::size_t after_scheme)
{
    if (address.substr(after_scheme, 2) != "//")
        return {};
    std::size_t begin = after_scheme + 2;
    std::size_t end = address.find_first_of("/?#\\", begin);
    if (end == std::string_view::npos)
        end = address.size();
    std::string_view authority = address.substr(begin, end - begin);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        begin += at + 1;
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        std::size_t len = close == std::string_view::npos ? authority.size() - 1 : close - 1;
        return { begin + 1, len };
    }
    auto colon = authority.find(':');
    std::size_t len = colon == std::string_view::npos ? authority.size() : colon;
    // One final dot names the same host.
    if (len > 0 && authority[len - 1] == '.')
        --len;
    return { begin, len };
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

template <class F>
void for_each_label_start(std::string_view host, F&& f)
{
    if (host.empty())
        return;
    f(std::size_t { 0 });
    for (std::size_t i = 0; i + 1 < host.size(); ++i)
        if (host[i] == '.')
            f(i + 1);
}

} // namespace

namespace detail {

std::vector<std::uint64_t> site_domain_hashes(std::string_view host)
{
    std::vector<std::uint64_t> hashes;
    for_each_label_start(host, [&](std::size_t start) { hashes.push_back(domain_hash(host.substr(start))); });
    // "name.*" entries name a site under any public suffix.
    if (auto suffix = zub_url::public_suffix(host); suffix && suffix->size() + 1 < host.size()) {
        std::string_view base = host.substr(0, host.size() - suffix->size() - 1);
        std::string entity;
        for_each_label_start(base, [&](std::size_t start) {
            entity.assign(base.substr(start));
            entity += ".*";
            hashes.push_back(domain_hash(entity));
        });
    }
    return hashes;
}

} // namespace detail

std::optional<RequestType> request_type_from_text(std::string_view text)
{
    for (std::size_t i = 0; i < TYPE_TEXTS.size(); ++i)
        if (TYPE_TEXTS[i] == text)
            return static_cast<RequestType>(i);
    return std::nullopt;
}

std::string_view message(RequestError error)
{
    switch (error) {
    case RequestError::NoScheme:
        return "the address has no scheme";
    case RequestError::UnknownType:
        return "unknown request type";
    }
    return "unknown request error";
}

std::string_view host_of(std::string_view address)
{
    auto scheme = scheme_length(address);
    if (!scheme)
        return {};
    HostSpan span = find_host(address, *scheme + 1);
    return address.substr(span.begin, span.length);
}

zub_base::Result<Request, RequestError> Request::make(std::string_view url, std::string_view page_url,
                                                      std::string_view type, std::string_view /*method*/)
{
    auto kind = request_type_from_text(type);
    if (!kind)
        return zub_base::Err { RequestError::UnknownType };
    auto scheme = scheme_length(url);
    if (!scheme)
        return zub_base::Err { RequestError::NoScheme };

    Request request;
    request.m_type = *kind;
    request.m_url.assign(url);
    request.m_lower = lowered(url);
    HostSpan span = find_host(request.m_lower, *scheme + 1);
    request.m_host_begin = span.begin;
    request.m_host_len = span.length;

    std::string lower_page = lowered(page_url);
    if (auto page_scheme = scheme_length(lower_page)) {
        HostSpan page_span = find_host(lower_page, *page_scheme + 1);
        request.m_page_host = lower_page.substr(page_span.begin, page_span.length);
    }

    std::string_view host = request.host();
    const std::string& page_host = request.m_page_host;
    request.m_third_party = page_host.empty() || !zub_url::same_site(host, page_host);

    Keys& keys = request.m_keys;
    for_each_label_start(host, [&](std::size_t start) {
        keys.host_label_starts.push_back(static_cast<std::uint32_t>(start));
        keys.host_suffixes.push_back(host_key(domain_hash(host.substr(start))));
    });
    keys.page_domain_hashes = detail::site_domain_hashes(page_host);
    for (std::uint64_t h : keys.page_domain_hashes)
        keys.page_domains.push_back(page_domain_key(h));

    const std::string& lower = request.m_lower;
    std::uint64_t state = token_state_start();
    std::size_t run = 0;
    for (std::size_t i = 0; i <= lower.size(); ++i) {
        if (i < lower.size() && is_token_char(lower[i])) {
            state = token_step(state, lower[i]);
            ++run;
            continue;
        }
        if (run > 0)
            keys.tokens.push_back(token_key(state));
        state = token_state_start();
        run = 0;
    }
    std::sort(keys.tokens.begin(), keys.tokens.end());
    keys.tokens.erase(std::unique(keys.tokens.begin(), keys.tokens.end()), keys.tokens.end());
    return request;
}

} // namespace velto_filters
