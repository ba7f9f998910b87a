#pragma once

// A parsed URL: the URL standard's record, kept as its serialisation plus
// the offsets of each component, so reading a component or the whole
// address costs no copy.

#include <zub_base/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub_url {

class TextEncoding;

// Why an input is not a URL. `describe` gives the fixed sentence.
enum class ParseError : std::uint8_t {
    MissingSchemeNonRelativeUrl,
    HostMissing,
    PortOutOfRange,
    PortInvalid,
    DomainToAscii,
    DomainInvalidCodePoint,
    HostInvalidCodePoint,
    Ipv4TooManyParts,
    Ipv4NonNumericPart,
    Ipv4OutOfRangePart,
    Ipv6Unclosed,
    Ipv6InvalidCompression,
    Ipv6TooManyPieces,
    Ipv6MultipleCompression,
    Ipv6InvalidCodePoint,
    Ipv6TooFewPieces,
    Ipv4InIpv6TooManyPieces,
    Ipv4InIpv6InvalidCodePoint,
    Ipv4InIpv6OutOfRangePart,
    Ipv4InIpv6TooFewParts,
    InputTooLong,
};
std::string_view describe(ParseError error);

enum class HostType : std::uint8_t {
    None,   // no host at all ("mailto:x", "sc:/p")
    Empty,  // the empty host ("file:///p", "sc:///p")
    Domain,
    Ipv4,
    Ipv6,   // hostname() keeps the brackets
    Opaque, // the host of a non-special scheme
};

class Url {
public:
    // Parses `input` against an optional base. Leading and trailing C0
    // controls and spaces, and every tab and newline, are dropped first;
    // bytes that are not UTF-8 count as U+FFFD.
    static zub_base::Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);
    // The same, writing the query of a special URL in a legacy encoding.
    static zub_base::Result<Url, ParseError> parse(std::string_view input, const Url* base,
                                                   const TextEncoding& query_encoding);
    static bool can_parse(std::string_view input, const Url* base = nullptr);

    // The serialisation.
    std::string_view href() const { return m_href; }
    // "https:" and "https".
    std::string_view protocol() const { return std::string_view(m_href).substr(0, m_scheme_end + 1); }
    std::string_view scheme() const { return std::string_view(m_href).substr(0, m_scheme_end); }
    std::string_view username() const { return slice(m_username_begin, m_username_end); }
    std::string_view password() const { return slice(m_password_begin, m_password_end); }
    // The host with its port ("example.com:8080"), and without.
    std::string_view host() const { return slice(m_host_begin, m_port_end); }
    std::string_view hostname() const { return slice(m_host_begin, m_host_end); }
    // The port's digits, empty when the port is absent or the scheme's default.
    std::string_view port() const { return slice(m_port_begin, m_port_end); }
    std::optional<std::uint16_t> port_number() const;
    std::string_view pathname() const { return slice(m_path_begin, m_path_end); }
    // "?q" or "" (also for an empty query), "#f" or "".
    std::string_view search() const;
    std::string_view hash() const;
    // The query and fragment without their marks; none when absent.
    std::optional<std::string_view> query() const;
    std::optional<std::string_view> fragment() const;
    // The serialised origin, "null" for an opaque one.
    std::string origin() const;

    HostType host_type() const { return m_host_type; }
    bool has_opaque_path() const { return m_opaque_path; }
    bool is_special() const;
    bool has_credentials() const { return m_username_end > m_username_begin || m_password_end > m_password_begin; }

    // The URL API's setters. set_href fails like parse and then keeps the
    // URL as it was; the others ignore a value that does not fit, as the
    // URL standard asks.
    zub_base::Result<void, ParseError> set_href(std::string_view value);
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

private:
    friend struct UrlAccess;
    Url() = default;

    std::string_view slice(std::uint32_t begin, std::uint32_t end) const
    {
        return std::string_view(m_href).substr(begin, end - begin);
    }

    std::string m_href;
    std::uint32_t m_scheme_end = 0;     // the ":" after the scheme
    std::uint32_t m_username_begin = 0;
    std::uint32_t m_username_end = 0;
    std::uint32_t m_password_begin = 0;
    std::uint32_t m_password_end = 0;
    std::uint32_t m_host_begin = 0;
    std::uint32_t m_host_end = 0;
    std::uint32_t m_port_begin = 0;     // after the ":"
    std::uint32_t m_port_end = 0;
    std::uint32_t m_path_begin = 0;
    std::uint32_t m_path_end = 0;       // the "?" or "#" or the end
    std::uint32_t m_query_end = 0;      // the "#" or the end
    std::int32_t m_port = -1;
    HostType m_host_type = HostType::None;
    bool m_opaque_path = false;
    bool m_has_query = false;
    bool m_has_fragment = false;
};

// The text with the password of its address taken out ("https://ada:pw@host/"
// gives "https://ada@host/"), otherwise as typed; text that is no address
// with a password comes back unchanged. For addresses that are kept, shown
// or recorded: a password stays in the address that is loaded only.
std::string without_password(std::string_view text);

} // namespace zub_url
