#include <velto_filters/request.hpp>

#include <algorithm>
#include <array>

#include <zub_url/public_suffix.hpp>
#include <zub_url/url.hpp>

#include "domains.hpp"
#include "hashing.hpp"

namespace velto_filters {

using namespace detail;

namespace {

struct TypeText {
    std::string_view text;
    RequestType type;
};

// The types a request can have; popups and object subrequests are only named by filters.
constexpr std::array<TypeText, 12> TYPE_TEXTS { {
    { "document", RequestType::Document },
    { "subdocument", RequestType::Subdocument },
    { "script", RequestType::Script },
    { "stylesheet", RequestType::Stylesheet },
    { "image", RequestType::Image },
    { "font", RequestType::Font },
    { "media", RequestType::Media },
    { "xmlhttprequest", RequestType::XmlHttpRequest },
    { "websocket", RequestType::WebSocket },
    { "ping", RequestType::Ping },
    { "object", RequestType::Object },
    { "other", RequestType::Other },
} };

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

std::string page_host_of(std::string_view page_url)
{
    auto parsed = zub_url::Url::parse(page_url);
    if (!parsed)
        return {};
    std::string host(parsed->hostname());
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

// Where the registrable domain begins inside the host, or none. The pages of
// a session ask about the same few hosts over and over, so each thread keeps
// the last answers; the cache is plain bytes, safe to use at thread exit.
std::optional<std::size_t> registrable_domain_start(std::string_view host)
{
    struct Entry {
        std::uint8_t length; // 0: unused
        std::int8_t start;   // -1: no registrable domain
        char host[62];
    };
    thread_local Entry cache[64];
    if (host.empty() || host.size() > sizeof(Entry::host))
        return std::nullopt;
    Entry& e = cache[fnv1a(host) & 63];
    if (e.length == host.size() && std::string_view(e.host, e.length) == host)
        return e.start < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(e.start));
    auto domain = zub_url::registrable_domain(host);
    std::optional<std::size_t> start;
    if (domain && domain->size() <= host.size() && host.substr(host.size() - domain->size()) == *domain)
        start = host.size() - domain->size();
    e.length = static_cast<std::uint8_t>(host.size());
    e.start = start ? static_cast<std::int8_t>(*start) : std::int8_t { -1 };
    host.copy(e.host, host.size());
    return start;
}

bool same_site(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    auto da = registrable_domain_start(a);
    auto db = registrable_domain_start(b);
    return da && db && a.substr(*da) == b.substr(*db);
}

std::vector<std::uint64_t> site_domain_hashes(std::string_view host)
{
    std::vector<std::uint64_t> hashes;
    for_each_label_start(host, [&](std::size_t start) { hashes.push_back(domain_hash(host.substr(start))); });
    // "name.*" entries name a site under any public suffix: the host up to the
    // first label of its registrable domain.
    if (auto start = registrable_domain_start(host)) {
        std::size_t dot = host.find('.', *start);
        std::string_view base = host.substr(0, dot);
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
    for (const auto& entry : TYPE_TEXTS)
        if (entry.text == text)
            return entry.type;
    return std::nullopt;
}

std::string_view message(RequestError error)
{
    switch (error) {
    case RequestError::NotAnAddress:
        return "the address cannot be parsed";
    case RequestError::UnknownType:
        return "unknown request type";
    }
    return "unknown request error";
}

zub_base::Result<Request, RequestError> Request::make(std::string_view url, std::string_view page_url,
                                                      std::string_view type, std::string_view /*method*/)
{
    auto kind = request_type_from_text(type);
    if (!kind)
        return zub_base::Err { RequestError::UnknownType };
    auto parsed = zub_url::Url::parse(url);
    if (!parsed)
        return zub_base::Err { RequestError::NotAnAddress };

    Request request;
    request.m_type = *kind;
    std::string_view href = parsed->href();
    std::string_view hostname = parsed->hostname();
    request.m_url.assign(href);
    request.m_lower = lowered(href);
    request.m_host_begin = hostname.empty() ? 0 : static_cast<std::size_t>(hostname.data() - href.data());
    request.m_host_len = hostname.size();
    // One final dot names the same host.
    if (request.m_host_len > 0 && href[request.m_host_begin + request.m_host_len - 1] == '.')
        --request.m_host_len;
    if (auto page = zub_url::Url::parse(page_url)) {
        std::string_view page_href = page->href();
        std::string_view page_hostname = page->hostname();
        request.m_page_url.assign(page_href);
        request.m_page_lower = lowered(page_href);
        request.m_page_host.assign(page_hostname);
        if (!request.m_page_host.empty() && request.m_page_host.back() == '.')
            request.m_page_host.pop_back();
        if (!page_hostname.empty())
            request.m_keys.page_host_begin = static_cast<std::size_t>(page_hostname.data() - page_href.data());
    }

    std::string_view host = request.host();
    const std::string& page_host = request.m_page_host;
    request.m_third_party = page_host.empty() || !detail::same_site(host, page_host);

    Keys& keys = request.m_keys;
    for_each_label_start(host, [&](std::size_t start) {
        std::uint64_t hash = domain_hash(host.substr(start));
        keys.host_label_starts.push_back(static_cast<std::uint32_t>(start));
        keys.host_suffix_hashes.push_back(hash);
        keys.host_suffixes.push_back(host_key(hash));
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
