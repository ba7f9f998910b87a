#include "web_address.hpp"

#include "bytes8.hpp"
#include "text.hpp"

#include <zub_base/parse.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto_model::web {

#if defined(__SSE2__)
using detail::bytes_in;
#endif
using detail::plain_authority;

namespace {

// Byte classes, one bit each, for a single pass over the address.
enum : std::uint8_t {
    PATH = 1,     // kept as they are in a special address's path
    QUERY = 2,    // in its query
    FRAGMENT = 4, // in its fragment
};

constexpr std::array<std::uint8_t, 256> CLASSES = [] {
    std::array<std::uint8_t, 256> table {};
    for (int c = 0x21; c < 0x7F; ++c) {
        table[c] |= QUERY | FRAGMENT;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            table[c] |= PATH;
    }
    for (char c : std::string_view("-._~!$&'()*+,;=:@/%"))
        table[static_cast<unsigned char>(c)] |= PATH;
    for (char c : std::string_view("\"<>'"))
        table[static_cast<unsigned char>(c)] &= static_cast<std::uint8_t>(~QUERY);
    for (char c : std::string_view("\"<>`"))
        table[static_cast<unsigned char>(c)] &= static_cast<std::uint8_t>(~FRAGMENT);
    table['#'] &= static_cast<std::uint8_t>(~QUERY);
    return table;
}();

#if !defined(__SSE2__)
// The high bit of each byte of a lower-case ASCII domain: letters, digits,
// '-' and '.'.
constexpr std::uint64_t domain_bytes(std::uint64_t x)
{
    return bytes8::in_range(x, 'a', 'z') | bytes8::in_range(x, '0', '9') | bytes8::in_range(x, '-', '.');
}
#endif

bool all_in(std::string_view text, std::uint8_t cls)
{
    for (char c : text)
        if (!(CLASSES[static_cast<unsigned char>(c)] & cls))
            return false;
    return true;
}

// Segments such as "." and ".." (also written with %2e) are rewritten by the parser.
bool plain_path(std::string_view path)
{
    if (path.find("%2e") != std::string_view::npos || path.find("%2E") != std::string_view::npos)
        return false;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t next = path.find('/', pos + 1);
        std::string_view segment = path.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        if (segment == "." || segment == "..")
            return false;
        if (next == std::string_view::npos)
            break;
        pos = next;
    }
    return true;
}

} // namespace

std::optional<Canonical> read_canonical(std::string_view address, Scope scope)
{
    Canonical out;
    if (!read_canonical(address, scope, out))
        return std::nullopt;
    return out;
}

bool read_canonical(std::string_view address, Scope scope, Canonical& out)
{
    // Far below the parser's limit even when it percent-encodes every byte.
    if (address.size() > (std::size_t { 1 } << 30))
        return false;
    out.port.reset();
    out.key = {};
    out.root = false;
    std::size_t pos;
    if (address.starts_with("https://")) {
        out.scheme = address.substr(0, 5);
        pos = 8;
    } else if (address.starts_with("http://")) {
        out.scheme = address.substr(0, 4);
        pos = 7;
    } else {
        return false;
    }
    // The host, many bytes at a time: domain bytes only, no empty label, no
    // punycode label (those need the parser's checks), and a last label that
    // cannot be a number (that would make the host an IPv4 address).
    const char* p = address.data();
    const std::size_t n = address.size();
    std::size_t i = pos;
    std::size_t last_dot = std::string_view::npos;
    bool empty_label = false;
    bool dash = false;
#if defined(__SSE2__)
    // Sixteen bytes at a time: one bit per byte for domain bytes, dots and dashes.
    unsigned dot_before = 0;
    for (;;) {
        __m128i x;
        if (n - i >= 16) {
            x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        } else {
            alignas(16) char tail[16] = {};
            std::memcpy(tail, p + i, n - i);
            x = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
        auto range = [&x](char first, char last) { return bytes_in(x, first, last); };
        __m128i domain = _mm_or_si128(_mm_or_si128(range('a', 'z'), range('0', '9')), range('-', '.'));
        auto outside = static_cast<unsigned>(~_mm_movemask_epi8(domain)) & 0xFFFFu;
        unsigned inside = outside ? (outside & (~outside + 1)) - 1 : 0xFFFFu;
        auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('.')))) & inside;
        empty_label = empty_label || (dots & ((dots << 1) | dot_before)) != 0;
        dash = dash || (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')))) & inside) != 0;
        if (dots)
            last_dot = i + 31 - static_cast<std::size_t>(std::countl_zero(dots));
        dot_before = (dots >> 15) & 1u;
        if (outside) {
            i += static_cast<std::size_t>(std::countr_zero(outside));
            break;
        }
        i += 16;
    }
#else
    std::uint64_t dot_before = 0;
    for (;;) {
        std::uint64_t x = n - i >= 8 ? bytes8::load(p + i) : bytes8::load_partial(p + i, n - i);
        std::uint64_t outside = ~domain_bytes(x) & bytes8::HIGH;
        std::uint64_t inside = bytes8::below_first(outside);
        std::uint64_t dots = bytes8::equal_bytes(x, '.') & inside;
        empty_label = empty_label || (dots & ((dots << 8) | dot_before)) != 0;
        dash = dash || (bytes8::equal_bytes(x, '-') & inside) != 0;
        if (dots)
            last_dot = i + bytes8::last_byte(dots);
        dot_before = (dots >> 56) & 0x80;
        if (outside) {
            i += bytes8::first_byte(outside);
            break;
        }
        i += 8;
    }
#endif
    if (i == pos || i == n || (p[i] != '/' && p[i] != ':') || empty_label || p[pos] == '.' || p[i - 1] == '.')
        return false;
    if (text::is_ascii_digit(p[last_dot == std::string_view::npos ? pos : last_dot + 1]))
        return false;
    if (dash) {
        for (std::size_t label = pos; label < i; ++label)
            if ((label == pos || p[label - 1] == '.') && address.substr(label, i - label).starts_with("xn--"))
                return false;
    }
    out.host = address.substr(pos, i - pos);
    std::size_t slash = p[i] == '/' ? i : address.find('/', i);
    if (slash == std::string_view::npos)
        return false;
    std::size_t colon = address[i] == ':' ? i - pos : std::string_view::npos;
    std::string_view authority = address.substr(pos, slash - pos);
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        auto port = zub_base::parse::port(digits);
        if (digits.empty() || digits.front() == '0' || digits.front() == '+' || !port)
            return false;
        if ((out.scheme == "http" && *port == 80) || (out.scheme == "https" && *port == 443))
            return false;
        out.port = *port;
    }
    if (scope == Scope::Authority)
        return true;

    std::size_t path_end = address.find_first_of("?#", slash);
    std::string_view path = address.substr(slash, path_end == std::string_view::npos ? std::string_view::npos : path_end - slash);
    if (!all_in(path, PATH) || !plain_path(path))
        return false;
    std::size_t hash = address.find('#', slash);
    std::string_view before_hash = address.substr(0, hash);
    if (path_end != std::string_view::npos && address[path_end] == '?') {
        std::string_view query = before_hash.substr(path_end + 1);
        if (!all_in(query, QUERY))
            return false;
    }
    if (hash != std::string_view::npos) {
        std::string_view fragment = address.substr(hash + 1);
        if (!all_in(fragment, FRAGMENT))
            return false;
    }
    out.key = before_hash;
    out.root = path == "/" && (path_end == std::string_view::npos || address[path_end] == '#');
    return true;
}

namespace {

// Where the parser's host begins in the authority that starts at `from` in
// `address` (and ends at the first "/", "?", "#" or backslash, or at the
// end): after the last "@" of any credentials. None when the host holds
// what makes the parser's host differ from its bytes lower-cased in place:
// escapes ("%"), tabs and newlines (dropped) or non-ASCII bytes (mapped).
std::optional<std::size_t> raw_host(std::string_view address, std::size_t from)
{
    const std::size_t n = address.size();
    const char* p = address.data();
    std::size_t host = from;
    bool bad = false;
#if defined(__SSE2__)
    for (std::size_t i = from;; i += 16) {
        __m128i x;
        unsigned shift = 0;
        unsigned end = 0;
        if (n - i >= 16) {
            x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        } else if (n >= 16) {
            // The last sixteen bytes, shifted below so that bit k stands for
            // byte i + k; the end stops the authority like a "/".
            x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
            shift = 16 - static_cast<unsigned>(n - i);
            end = 1u << (n - i);
        } else {
            alignas(16) char tail[16];
            std::memset(tail, '/', sizeof tail);
            std::memcpy(tail, p + i, n - i);
            x = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
        }
        auto is = [&x](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
        auto mask = [shift](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)) >> shift; };
        unsigned stops = mask(_mm_or_si128(_mm_or_si128(is('/'), is('?')), _mm_or_si128(is('#'), is('\\')))) | end;
        unsigned within = stops ? (stops & (~stops + 1)) - 1 : 0xFFFFu;
        unsigned ats = mask(is('@')) & within;
        unsigned odd = (mask(_mm_or_si128(_mm_or_si128(is('%'), is('\t')), _mm_or_si128(is('\n'), is('\r')))) | mask(x))
            & within;
        if (ats) {
            auto last = static_cast<unsigned>(31 - std::countl_zero(ats));
            host = i + last + 1;
            bad = (odd >> (last + 1)) != 0;
        } else {
            bad = bad || odd != 0;
        }
        if (stops)
            break;
    }
#else
    for (std::size_t i = from; i < n; ++i) {
        char c = p[i];
        if (c == '/' || c == '?' || c == '#' || c == '\\')
            break;
        if (c == '@') {
            host = i + 1;
            bad = false;
        } else if (c == '%' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) {
            bad = true;
        }
    }
#endif
    if (bad)
        return std::nullopt;
    return host;
}

// ASCII bytes lower-cased, zero for the others.
constexpr std::array<char, 256> ASCII_LOWER = [] {
    std::array<char, 256> table {};
    for (int c = 0; c < 0x80; ++c)
        table[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}();

char domain_lower(char c) { return detail::DOMAIN_LOWER[static_cast<unsigned char>(c)]; }

// Whether `host`, raw host text, certainly does not begin with the text
// `lower` (its ASCII bytes lower-cased, zero for the others): they differ at
// a byte before which, and at which, the host has only domain bytes, and the
// text only ASCII ones.
[[gnu::always_inline]] inline bool differs_early(std::string_view host, std::string_view lower)
{
    const std::size_t n = std::min(lower.size(), host.size());
    for (std::size_t k = 0; k < n; ++k) {
        char c = domain_lower(host[k]);
        char t = lower[k];
        if (c == 0 || t == 0)
            return false;
        if (c != t)
            return true;
    }
    return false;
}

// Whether neither `host` nor what follows one leading "www." in it can begin
// with the lower-cased text.
[[gnu::always_inline]] inline bool site_differs(std::string_view host, std::string_view lower)
{
    if (!differs_early(host, lower))
        return false;
    if (host.size() < 4 || domain_lower(host[0]) != 'w' || domain_lower(host[1]) != 'w'
        || domain_lower(host[2]) != 'w' || host[3] != '.')
        return true;
    return differs_early(std::string_view(host.data() + 4, host.size() - 4), lower);
}

// Where the authority of an http(s) address begins, or zero.
[[gnu::always_inline]] inline std::size_t authority_start(std::string_view address)
{
    // The schemes as the library stores them first, then in any letter case.
    if (address.size() >= 8) {
        std::uint64_t head;
        std::memcpy(&head, address.data(), sizeof head);
        std::uint64_t https;
        std::memcpy(&https, "https://", sizeof https);
        if (head == https)
            return 8;
        std::uint64_t http;
        std::memcpy(&http, "http://\0", sizeof http);
        constexpr std::uint64_t seven = std::endian::native == std::endian::little ? 0x00FFFFFFFFFFFFFFu
                                                                                    : 0xFFFFFFFFFFFFFF00u;
        if ((head & seven) == http)
            return 7;
    }
    if (text::ascii_istarts_with(address, "https://"))
        return 8;
    if (text::ascii_istarts_with(address, "http://"))
        return 7;
    return 0;
}

} // namespace

HostPrefix::HostPrefix(std::string_view typed) : m_usable(!typed.empty() && text::is_ascii_alpha(typed.front()))
{
    m_lower.reserve(typed.size());
    for (char c : typed)
        m_lower.push_back(ASCII_LOWER[static_cast<unsigned char>(c)]);
    m_not_www = differs_early("www.", m_lower);
    if (m_usable)
        m_first = m_lower.front();
    std::size_t k = 0;
    for (; k < 8 && k < m_lower.size() && m_lower[k] != 0; ++k) {
        const char c = m_lower[k];
        m_head |= std::uint64_t { static_cast<unsigned char>(c) } << (8 * k);
        if (c >= 'a' && c <= 'z')
            m_fold |= std::uint64_t { 0x20 } << (8 * k);
    }
    // Only a whole text of at most eight ASCII bytes: agreeing with all of
    // it is then what the whole test would find.
    if (m_usable && k == m_lower.size())
        m_mask = k == 8 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (8 * k)) - 1;
}

bool HostPrefix::cannot_begin_read(std::string_view address) const
{
    if (!m_usable)
        return false;
    // The addresses as the library stores them, told apart by the first
    // byte of their host, or of what follows its "www.", in a few steps.
    bool prefixed;
    std::size_t from = detail::stored_host_start(address, prefixed);
    bool differs = false;
    if (from != 0) {
        const char first = domain_lower(address[from + (prefixed ? 4 : 0)]);
        differs = first != 0 && first != m_lower.front() && (!prefixed || m_not_www);
    }
    if (!differs) {
        from = authority_start(address);
        if (from == 0)
            return false;
        // The cheap test first: most hosts differ from the text at once.
        if (!site_differs(std::string_view(address.data() + from, address.size() - from), m_lower))
            return false;
    }
    // Nearly every authority shows in one look that the host is where the test looked.
    if (plain_authority(address, from))
        return true;
    auto host = raw_host(address, from);
    if (!host)
        return false;
    // Without credentials the host is where the test above looked.
    return *host == from || site_differs(std::string_view(address.data() + *host, address.size() - *host), m_lower);
}

bool Reader::read(std::string_view address, Scope scope)
{
    m_key.clear();
    m_scope = scope;
    m_is_canonical = read_canonical(address, scope, m_canonical);
    if (m_is_canonical) {
        m_url.reset();
        m_scheme = m_canonical.scheme;
        m_host = m_canonical.host;
        m_port = m_canonical.port;
        m_has_host = true;
        m_root = m_canonical.root;
        return true;
    }
    auto parsed = zub_url::Url::parse(address);
    if (!parsed) {
        m_url.reset();
        m_scheme = {};
        m_host = {};
        m_port.reset();
        m_has_host = false;
        m_root = false;
        return false;
    }
    m_url = std::move(parsed.value());
    m_scheme = m_url->scheme();
    m_host = m_url->hostname();
    m_port = m_url->port_number();
    m_has_host = m_url->host_type() != zub_url::HostType::None && !m_host.empty();
    m_root = m_url->pathname() == "/" && !m_url->query();
    return true;
}

std::optional<std::string_view> Reader::history_key()
{
    assert(m_scope == Scope::Whole);
    if (m_is_canonical)
        return m_canonical.key;
    if (!m_url || (!is_web() && m_scheme != "file"))
        return std::nullopt;
    if (m_key.empty()) {
        if (!m_url->fragment() && !m_url->has_credentials())
            return m_url->href();
        zub_url::Url copy = *m_url;
        copy.set_hash("");
        copy.set_username("");
        copy.set_password("");
        m_key = copy.href();
    }
    return m_key;
}

std::string identity_key(std::string_view address)
{
    Reader reader;
    reader.read(address);
    return std::string(reader.history_key().value_or(address));
}

} // namespace velto_model::web

namespace velto_model::web {

bool site_of(const Reader& reader, std::string& out)
{
    out.clear();
    if (!reader.has_host())
        return false;
    std::string_view host = reader.host();
    // One leading "www." in any letter case, since the host is lower-cased first.
    if (host.size() >= 4 && text::ascii_iequal(host.substr(0, 4), "www."))
        host.remove_prefix(4);
    for (char c : host)
        out.push_back(text::ascii_lower(c));
    return true;
}

std::optional<std::string> site_of(const Reader& reader)
{
    std::string out;
    if (!site_of(reader, out))
        return std::nullopt;
    return out;
}

} // namespace velto_model::web
