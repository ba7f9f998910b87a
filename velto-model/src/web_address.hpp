#pragma once

// The parts of an address that completion compares: scheme, host, port, the
// history key and whether it is a site's root page. Completion reads every
// candidate on every keystroke, and the library stores addresses in the URL
// parser's serialised form, so a serialised http(s) address of the common
// shape is read directly; anything else goes through the parser.

#include "bytes8.hpp"
#include "text.hpp"

#include <zub_url/url.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto_model::web {

// Reads an address that is certainly its own serialisation: "http://" or
// "https://", a lower-case ASCII domain, an optional non-default port, a path
// without dot segments, and a query and fragment the parser keeps as they are.
// None does not mean the address is invalid, only that it needs the parser.
struct Canonical {
    std::string_view scheme; // "http" or "https"
    std::string_view host;
    std::optional<std::uint16_t> port;
    std::string_view key; // without the fragment
    bool root = false;    // path "/" and no query
};

// How much of an address a reading needs.
enum class Scope : bool {
    // Scheme, host and port only. For http(s) the rest of the address never
    // makes the parse fail nor changes them, so it is not looked at.
    Authority,
    // Everything, including the history key and the root-page test.
    Whole,
};

// With Scope::Authority, `key` and `root` are left empty.
std::optional<Canonical> read_canonical(std::string_view address, Scope scope = Scope::Whole);
// The same into `out`, which is left unspecified when the answer is false:
// completion reads every candidate this way, without copying the result.
bool read_canonical(std::string_view address, Scope scope, Canonical& out);

// What the host test compiled into the scans over every candidate needs.
namespace detail {

#if defined(__SSE2__)
// All ones in each byte of `x` from `first` to `last`.
[[gnu::always_inline]] inline __m128i bytes_in(__m128i x, char first, char last)
{
    // Moving the range to the bottom of the signed bytes is one addition:
    // adding 0x80 to a byte is flipping its top bit.
    __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 - static_cast<unsigned char>(first))));
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>((last - first) ^ 0x80) + 1), shifted);
}
#endif

// The domain bytes, which the parser keeps in a host as they are, lower-cased;
// zero for the others.
inline constexpr std::array<char, 256> DOMAIN_LOWER = [] {
    std::array<char, 256> table {};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
            table[c] = static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z')
            table[c] = static_cast<char>(c - 'A' + 'a');
    }
    return table;
}();

// Whether the authority that starts at `from` in `address` holds only
// letters, digits, "-", "." and ":" up to where it ends, and where that is
// (the first "/", "?", "#" or backslash, or the address's end): then it has
// no credentials and nothing the parser changes, and its host starts at
// `from`. Not plain when it is empty, nor when that takes more than 32
// bytes to tell.
struct AuthorityLook {
    bool plain;
    std::size_t end;
};

[[gnu::always_inline]] inline AuthorityLook look_at_authority(std::string_view address, std::size_t from)
{
    const std::size_t n = address.size();
    const char* p = address.data();
#if defined(__SSE2__)
    if (n < 16)
        return { false, 0 };
    // Two blocks of sixteen bytes, the second overlapping the first when the
    // address ends within 32 bytes of `from`, and the first starting before
    // `from` when it ends within 16: one bit per byte from the first block's
    // start, without a branch on the length.
    const std::size_t a = std::min(from, n - 16);
    const std::size_t b = std::min(from + 16, n - 16);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b));
    auto plain_bytes = [](__m128i v) {
        __m128i letters = bytes_in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
        // "-" to ":" but the "/" between them: one range and one test fewer.
        __m128i marks = _mm_andnot_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')), bytes_in(v, '-', ':'));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, marks))));
    };
    const unsigned shift = static_cast<unsigned>(from - a);
    const unsigned gap = static_cast<unsigned>(b - a);
    // Bit k now stands for byte from + k. The bits past the second block,
    // plain in neither, are set: the first of them stands for the address's
    // end when it comes within 32 bytes, and for the end of the look when
    // not. The authority is plain when the first byte that is not plain
    // ends it; where the address ends varies from one address to the next,
    // so the bits are put together without a branch.
    const std::uint64_t other = ~(plain_bytes(x) | (plain_bytes(y) << gap)) >> shift;
    const auto seen = static_cast<std::size_t>(std::countr_zero(other));
    const std::size_t at = from + seen;
    // An empty authority is none: after "http://" or "https://" the parser
    // skips further slashes and finds the host past them.
    if (seen == 0)
        return { false, 0 };
    if (at == n)
        return { true, at };
    if (seen == 32)
        return { false, 0 };
    const char c = p[at];
    return { c == '/' || c == '?' || c == '#' || c == '\\', at };
#else
    for (std::size_t i = from; i < n; ++i) {
        char c = p[i];
        if (c == '/' || c == '?' || c == '#' || c == '\\')
            return { i != from, i != from ? i : 0 };
        if (!DOMAIN_LOWER[static_cast<unsigned char>(c)] && c != ':')
            return { false, 0 };
    }
    return { n != from, n != from ? n : 0 };
#endif
}

[[gnu::always_inline]] inline bool plain_authority(std::string_view address, std::size_t from)
{
    return look_at_authority(address, from).plain;
}

// Whether the parser's host of an address as the library stores it begins at
// `from` with the domain byte there, and with "www." there when the bytes are
// that: up to where the authority certainly ends (the first "/" or the
// address's end, within 32 bytes) no "@" brings credentials and no byte is
// one the parser removes, decodes or maps (controls, "%", bytes outside
// ASCII). Fewer steps than plain_authority, for the scans that rule out nearly
// every address on the first byte of its host; false when it cannot tell.
[[gnu::always_inline]] inline bool host_is_at(std::string_view address, std::size_t from)
{
    const std::size_t n = address.size();
    const char* p = address.data();
#if defined(__SSE2__)
    if (n < 16)
        return false;
    // The blocks of look_at_authority.
    const std::size_t a = std::min(from, n - 16);
    const std::size_t b = std::min(from + 16, n - 16);
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b));
    // A signed comparison takes the bytes outside ASCII for controls.
    auto odd = [](__m128i v) {
        const __m128i low = _mm_cmpgt_epi8(_mm_set1_epi8(0x20), v);
        const __m128i marks
            = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('@')), _mm_cmpeq_epi8(v, _mm_set1_epi8('%')));
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks))));
    };
    auto slashes = [](__m128i v) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')))));
    };
    const unsigned shift = static_cast<unsigned>(from - a);
    const unsigned gap = static_cast<unsigned>(b - a);
    // Bit k stands for byte from + k, for the bytes up to the address's end or 32 on.
    const std::uint64_t bad = (odd(x) | (odd(y) << gap)) >> shift;
    const std::uint64_t slash = (slashes(x) | (slashes(y) << gap)) >> shift;
    // The bytes up to and with the first "/"; all of them without one.
    const std::uint64_t upto = slash ^ (slash - 1);
    return (slash & 1) == 0 && (bad & upto) == 0 && (slash != 0 || n - from <= 32);
#else
    return plain_authority(address, from);
#endif
}

// Where a plain authority ends, as above; zero when it is not plain.
[[gnu::always_inline]] inline std::size_t plain_authority_end(std::string_view address, std::size_t from)
{
    const AuthorityLook look = look_at_authority(address, from);
    return look.plain ? look.end : 0;
}

} // namespace detail

// A text that many addresses' hosts are tested against, prepared once.
class HostPrefix {
public:
    explicit HostPrefix(std::string_view typed);

    // Whether the host the parser finds in the http(s) `address` certainly
    // begins neither with the text nor, after one leading "www.", with it: a
    // test of a few bytes of the address that spares reading the host of most
    // addresses that cannot complete the text. False when it cannot tell, and
    // always for a text that does not begin with an ASCII letter (a host
    // written as a number becomes digits).
    [[gnu::always_inline]] bool cannot_begin(std::string_view address) const
    {
        return (m_usable && differs_at_once(address)) || (!agrees_at_once(address) && cannot_begin_read(address));
    }

    // cannot_begin for an address as the library stores it whose host starts
    // at `from` and whose host host_is_at (or a plain authority) has found
    // there, with `prefixed` as stored_host_start tells it: from one byte of
    // the host.
    [[gnu::always_inline]] bool first_differs(std::string_view address, std::size_t from, bool prefixed) const
    {
        const char first
            = detail::DOMAIN_LOWER[static_cast<unsigned char>(address[from + 4 * std::size_t { prefixed }])];
        // One branch for the tests: a "www." comes and goes from one
        // address to the next, so a branch on it would be a guess.
        return m_usable & (first != 0) & (first != m_first) & (!prefixed | m_not_www);
    }

private:
    // The answer for nearly every stored address, from its first byte of
    // host and one look at its authority, compiled into the caller's loop.
    [[gnu::always_inline]] bool differs_at_once(std::string_view address) const;
    // Whether a stored address's host, or what follows its "www.", begins
    // with the whole text, in one comparison: the whole test would find it
    // cannot rule the host out. False answers nothing.
    [[gnu::always_inline]] bool agrees_at_once(std::string_view address) const;
    // The whole test, for any address.
    bool cannot_begin_read(std::string_view address) const;

    // The text's ASCII bytes lower-cased, zero for the others.
    std::string m_lower;
    char m_first = 0;
    // Whether a host that begins with "www." certainly does not begin with the text.
    bool m_not_www = false;
    bool m_usable = false;
    // The text's leading ASCII bytes (up to eight) as one word, the case bit
    // of those that are letters, and which bytes count; none without them.
    std::uint64_t m_head = 0;
    std::uint64_t m_fold = 0;
    std::uint64_t m_mask = 0;
};

// One address read for completion, by the fast path or the parser. Reuse one
// reader across candidates: its buffers are kept.
class Reader {
public:
    // False when the address does not parse. After a read of Scope::Authority
    // only scheme, host and port may be asked for.
    bool read(std::string_view address, Scope scope = Scope::Whole);

    std::string_view scheme() const { return m_scheme; }
    bool is_web() const { return m_scheme == "http" || m_scheme == "https"; }
    // Has a non-empty host.
    bool has_host() const { return m_has_host; }
    // As the parser serialises it: lower case for domains, IPv6 in brackets.
    std::string_view host() const { return m_host; }
    std::optional<std::uint16_t> port() const { return m_port; }
    bool is_root() const { return m_root; }
    // The history key: http, https and file addresses without fragment and
    // credentials; none for other schemes.
    std::optional<std::string_view> history_key();

private:
    std::optional<zub_url::Url> m_url;
    Canonical m_canonical;
    bool m_is_canonical = false;
    std::string m_key;
    std::string_view m_scheme;
    std::string_view m_host;
    std::optional<std::uint16_t> m_port;
    Scope m_scope = Scope::Whole;
    bool m_has_host = false;
    bool m_root = false;
};

// The history key of `address`, or the address itself when it has none.
std::string identity_key(std::string_view address);

namespace detail {

// The length of the scheme and "://" the library stores, "https://" (8) or
// "http://" (7), told from the first eight bytes at `p` as one word; zero
// for any other.
[[gnu::always_inline]] inline std::size_t stored_scheme_length(const char* p)
{
    std::uint64_t head;
    std::memcpy(&head, p, sizeof head);
    std::uint64_t https;
    std::memcpy(&https, "https://", sizeof https);
    std::uint64_t http;
    std::memcpy(&http, "http://\0", sizeof http);
    constexpr std::uint64_t seven
        = std::endian::native == std::endian::little ? 0x00FFFFFFFFFFFFFFu : 0xFFFFFFFFFFFFFF00u;
    // Without a branch: the library holds both schemes in no order a guess
    // could follow, and at most one of the two tests holds. Both answers are
    // hidden, or the optimiser branches on the one left in sight.
    return 8 * bytes8::opaque(std::size_t { head == https })
        + 7 * bytes8::opaque(std::size_t { (head & seven) == http });
}

// Where the host of an address as the library stores it ("https://" or
// "http://" and at least 16 bytes) begins, or zero; and whether it begins
// with "www." in any letter case.
[[gnu::always_inline]] inline std::size_t stored_host_start(std::string_view address, bool& prefixed)
{
    prefixed = false;
    if (address.size() < 16)
        return 0;
    const char* p = address.data();
    const std::size_t from = stored_scheme_length(p);
    if (from == 0)
        return 0;
    std::uint32_t four;
    std::memcpy(&four, p + from, sizeof four);
    std::uint32_t www;
    std::memcpy(&www, "www.", sizeof www);
    std::uint32_t letters;
    std::memcpy(&letters, "\x20\x20\x20\0", sizeof letters);
    // An upper-case "W" too; the "." as it is.
    prefixed = (four | letters) == www;
    return from;
}

} // namespace detail

inline bool HostPrefix::agrees_at_once(std::string_view address) const
{
    bool prefixed;
    const std::size_t from = detail::stored_host_start(address, prefixed);
    if (from == 0 || m_mask == 0 || (prefixed && !m_not_www))
        return false;
    const std::size_t at = from + 4 * std::size_t { prefixed };
    if (address.size() < at + 8)
        return false;
    return (((bytes8::load(address.data() + at) | m_fold) ^ m_head) & m_mask) == 0;
}

inline bool HostPrefix::differs_at_once(std::string_view address) const
{
    // The addresses as the library stores them, told apart by the first
    // byte of their host, or of what follows its "www.", in a few steps.
    bool prefixed;
    const std::size_t from = detail::stored_host_start(address, prefixed);
    if (from == 0)
        return false;
    if (!first_differs(address, from, prefixed))
        return false;
    // Nearly every authority shows in one look that the host is where the test looked.
    return detail::host_is_at(address, from);
}

} // namespace velto_model::web

namespace velto_model::web {

// The part after the first "://", or all of it. Inline: completion asks it
// of every candidate.
[[gnu::always_inline]] constexpr std::string_view after_scheme(std::string_view address)
{
    // The common forms first; the search below finds the same mark.
    if (address.starts_with("https://"))
        return address.substr(8);
    if (address.starts_with("http://"))
        return address.substr(7);
    std::size_t mark = address.find("://");
    return mark == std::string_view::npos ? address : address.substr(mark + 3);
}

// The part after the first "://" (all of it without one), without one leading "www.".
[[gnu::always_inline]] constexpr std::string_view strip_scheme(std::string_view address)
{
    return text::strip_once(after_scheme(address), "www.");
}

// The site of the address just read: the ASCII-lower-cased host without one
// leading "www."; none without a host.
std::optional<std::string> site_of(const Reader& reader);
// The same into `out`, which keeps its storage; false without a host.
bool site_of(const Reader& reader, std::string& out);

} // namespace velto_model::web
