#pragma once

// One request as the engine checks it: the address, the page that makes it,
// its type, and whether it is third-party to that page. Everything a check
// needs is worked out here, once, so that checking allocates nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

namespace velto_filters {

// Resource types a filter can name. The numbers are bit positions in a
// filter's type mask and are stored in the serialised engine.
enum class RequestType : std::uint8_t {
    Document = 0,
    Subdocument,
    Script,
    Stylesheet,
    Image,
    Font,
    Media,
    XmlHttpRequest,
    WebSocket,
    Ping,
    Object,
    Other,
    // Known to the filter syntax but never the type of a request made here.
    Popup,
    ObjectSubrequest,
};

inline constexpr int REQUEST_TYPE_COUNT = 14;

// "document", "subdocument", "script", "stylesheet", "image", "font", "media",
// "xmlhttprequest", "websocket", "ping", "object", "other".
std::optional<RequestType> request_type_from_text(std::string_view text);

enum class RequestError : std::uint8_t {
    NotAnAddress, // the request's address does not parse as a URL
    UnknownType, // the type text is not one of the request types
};

std::string_view message(RequestError error);

class Request {
public:
    // `method` is accepted for the callers' sake; filters do not look at it.
    static zub_base::Result<Request, RequestError> make(std::string_view url, std::string_view page_url,
                                                        std::string_view type, std::string_view method = "get");

    // The address as the URL parser serialises it.
    const std::string& url() const { return m_url; }
    const std::string& lower_url() const { return m_lower; }
    std::string_view host() const { return std::string_view(m_lower).substr(m_host_begin, m_host_len); }
    const std::string& page_host() const { return m_page_host; }
    // The page's address as the URL parser serialises it; empty when it does not parse.
    const std::string& page_url() const { return m_page_url; }
    const std::string& page_lower_url() const { return m_page_lower; }
    RequestType type() const { return m_type; }
    // A request whose page has no host is third-party: there is no first party.
    bool third_party() const { return m_third_party; }

    // Engine internals: keys of the request's host suffixes, of the page's
    // domain suffixes and of the address's tokens, and the page's domain hashes.
    struct Keys {
        std::vector<std::uint32_t> host_suffixes;
        std::vector<std::uint32_t> page_domains;
        std::vector<std::uint32_t> tokens;
        std::vector<std::uint64_t> page_domain_hashes; // most specific first, entity hash last when known
        std::vector<std::uint32_t> host_label_starts;  // offsets inside host()
        std::vector<std::uint64_t> host_suffix_hashes; // of host() from each of those offsets
        std::size_t page_host_begin = 0;               // where page_host() begins inside page_url()
    };
    const Keys& keys() const { return m_keys; }

private:
    Request() = default;

    std::string m_url;
    std::string m_lower;
    std::size_t m_host_begin = 0;
    std::size_t m_host_len = 0;
    std::string m_page_host;
    std::string m_page_url;
    std::string m_page_lower;
    RequestType m_type = RequestType::Other;
    bool m_third_party = true;
    Keys m_keys;
};

} // namespace velto_filters
