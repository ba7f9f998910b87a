#pragma once

// The parts of an address that completion compares: scheme, host, port, the
// history key and whether it is a site's root page. Completion reads every
// candidate on every keystroke, and the library stores addresses in the URL
// parser's serialised form, so a serialised http(s) address of the common
// shape is read directly; anything else goes through the parser.

#include "text.hpp"

#include <zub_url/url.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    bool cannot_begin(std::string_view address) const;

private:
    // The text's ASCII bytes lower-cased, zero for the others.
    std::string m_lower;
    // Whether a host that begins with "www." certainly does not begin with the text.
    bool m_not_www = false;
    bool m_usable = false;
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
