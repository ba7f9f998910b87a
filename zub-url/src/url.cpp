#include <zub_url/url.hpp>

#include "url_record.hpp"

#include "ascii.hpp"
#include "encode_sets.hpp"

#include <zub_url/text_encoding.hpp>

#include <cassert>
#include <cstring>

namespace zub_url {

std::size_t detail::serialised_size(const UrlRecord& r)
{
    std::size_t size = r.scheme.size() + 1;
    if (r.has_host()) {
        size += 2 + r.username.size() + r.host.size();
        if (!r.password.empty())
            size += 1 + r.password.size();
        if (r.includes_credentials())
            size += 1;
        if (r.port >= 0)
            size += 1 + (r.port >= 10000 ? 5 : r.port >= 1000 ? 4 : r.port >= 100 ? 3 : r.port >= 10 ? 2 : 1);
    } else if (!r.opaque_path && r.path.size() > 1 && r.path[1] == '/') {
        size += 2;
    }
    size += r.path.size();
    if (r.has_query)
        size += 1 + r.query.size();
    if (r.has_fragment)
        size += 1 + r.fragment.size();
    return size;
}

namespace {

// The finished record, or InputTooLong when its serialisation would not fit the offsets.
zub_base::Result<Url, ParseError> finish(const detail::UrlRecord& record)
{
    if (detail::serialised_size(record) > detail::MAX_HREF)
        return zub_base::Err {ParseError::InputTooLong};
    return UrlAccess::from_record(record);
}

// The parser's record, reused by each parse on a thread. The state byte is
// trivially destructible, so it can still be read after the record is gone.
enum class ScratchState : unsigned char { Unused, Live, Destroyed };
thread_local ScratchState scratch_state = ScratchState::Unused;

struct Scratch {
    detail::UrlRecord record;
    Scratch() { scratch_state = ScratchState::Live; }
    ~Scratch() { scratch_state = ScratchState::Destroyed; }
};

// The thread's record, or null once the thread is tearing it down.
detail::UrlRecord* thread_scratch()
{
    if (scratch_state == ScratchState::Destroyed)
        return nullptr;
    thread_local Scratch scratch;
    return &scratch.record;
}

// A record that grew for one huge address gives its memory back rather
// than holding it for the thread's life. A record holds at most about three
// times the input and the base, so their size says when to look.
template <class F>
auto with_scratch(std::size_t input_size, F&& f)
{
    if (detail::UrlRecord* record = thread_scratch()) {
        auto result = f(*record);
        if (input_size > 4096)
            *record = detail::UrlRecord {};
        return result;
    }
    detail::UrlRecord local;
    return f(local);
}

std::size_t work_size(std::string_view input, const Url* base)
{
    return input.size() + (base ? base->href().size() : 0);
}

zub_base::Result<Url, ParseError> parse_impl(std::string_view input, const Url* base, const TextEncoding* encoding)
{
    // An absolute address ignores the base; the query's encoding only
    // matters for bytes that the serialised form never holds.
    if (auto url = UrlAccess::read_serialised(input))
        return std::move(*url);
    return with_scratch(work_size(input, base), [&](detail::UrlRecord& record) -> zub_base::Result<Url, ParseError> {
        ParseError error {};
        if (detail::basic_parse(input, base, record, detail::State::None, encoding, error)
            == detail::ParseOutcome::Failure)
            return zub_base::Err {error};
        return finish(record);
    });
}

} // namespace

std::string_view describe(ParseError error)
{
    switch (error) {
    case ParseError::MissingSchemeNonRelativeUrl:
        return "the address has no scheme and no base address it could be relative to";
    case ParseError::HostMissing:
        return "the address has no host";
    case ParseError::PortOutOfRange:
        return "the port is greater than 65535";
    case ParseError::PortInvalid:
        return "the port is not a number";
    case ParseError::DomainToAscii:
        return "the host is not a valid international domain name";
    case ParseError::DomainInvalidCodePoint:
        return "the host contains a character that is not allowed in a domain";
    case ParseError::HostInvalidCodePoint:
        return "the host contains a character that is not allowed in a host";
    case ParseError::Ipv4TooManyParts:
        return "the IPv4 address has more than four parts";
    case ParseError::Ipv4NonNumericPart:
        return "a part of the IPv4 address is not a number";
    case ParseError::Ipv4OutOfRangePart:
        return "a part of the IPv4 address is out of range";
    case ParseError::Ipv6Unclosed:
        return "the IPv6 address is missing its closing bracket";
    case ParseError::Ipv6InvalidCompression:
        return "the IPv6 address begins with a single colon";
    case ParseError::Ipv6TooManyPieces:
        return "the IPv6 address has more than eight pieces";
    case ParseError::Ipv6MultipleCompression:
        return "the IPv6 address has more than one \"::\"";
    case ParseError::Ipv6InvalidCodePoint:
        return "the IPv6 address contains an invalid character";
    case ParseError::Ipv6TooFewPieces:
        return "the IPv6 address has fewer than eight pieces";
    case ParseError::Ipv4InIpv6TooManyPieces:
        return "the IPv6 address has too many pieces before its IPv4 part";
    case ParseError::Ipv4InIpv6InvalidCodePoint:
        return "the IPv4 part of the IPv6 address is invalid";
    case ParseError::Ipv4InIpv6OutOfRangePart:
        return "a part of the IPv4 part of the IPv6 address is greater than 255";
    case ParseError::Ipv4InIpv6TooFewParts:
        return "the IPv4 part of the IPv6 address has fewer than four parts";
    case ParseError::InputTooLong:
        return "the address is too long";
    }
    return "the address is not valid";
}

zub_base::Result<Url, ParseError> Url::parse(std::string_view input, const Url* base)
{
    return parse_impl(input, base, nullptr);
}

zub_base::Result<Url, ParseError> Url::parse(std::string_view input, const Url* base,
                                             const TextEncoding& query_encoding)
{
    return parse_impl(input, base, &query_encoding);
}

bool Url::can_parse(std::string_view input, const Url* base)
{
    return with_scratch(work_size(input, base), [&](detail::UrlRecord& record) {
        ParseError error {};
        return detail::basic_parse(input, base, record, detail::State::None, nullptr, error)
            == detail::ParseOutcome::Ok
            && detail::serialised_size(record) <= detail::MAX_HREF;
    });
}

std::optional<std::uint16_t> Url::port_number() const
{
    if (m_port < 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(m_port);
}

std::string_view Url::search() const
{
    if (!m_has_query || m_query_end == m_path_end + 1)
        return {};
    return slice(m_path_end, m_query_end);
}

std::string_view Url::hash() const
{
    if (!m_has_fragment || m_query_end + 1 == m_href.size())
        return {};
    return std::string_view(m_href).substr(m_query_end);
}

std::optional<std::string_view> Url::query() const
{
    if (!m_has_query)
        return std::nullopt;
    return slice(m_path_end + 1, m_query_end);
}

std::optional<std::string_view> Url::fragment() const
{
    if (!m_has_fragment)
        return std::nullopt;
    return std::string_view(m_href).substr(m_query_end + 1);
}

bool Url::is_special() const { return detail::is_special_scheme(scheme()); }

std::string Url::origin() const
{
    std::string_view s = scheme();
    if (s == "blob") {
        auto inner = Url::parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https"))
            return inner->origin();
        return "null";
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        std::string out;
        out.reserve(s.size() + 3 + host().size());
        out.append(s);
        out.append("://");
        out.append(host());
        return out;
    }
    return "null";
}

namespace {

// The bytes of a serialised http(s) host in the common form: lower-case
// letters, digits, "-" and ".".
constexpr std::array<bool, 256> DOMAIN_BYTES = [] {
    std::array<bool, 256> table {};
    for (int c = 'a'; c <= 'z'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = true;
    table['-'] = table['.'] = true;
    return table;
}();

// The bytes at which a scan of a path (by segment), a query or a fragment of
// a special address stops: those the parser would encode or rewrite, and
// the marks that end the part.
template <EncodeSet SET>
constexpr std::array<bool, 256> part_ends(std::string_view marks)
{
    std::array<bool, 256> table = detail::TABLES[static_cast<std::size_t>(SET)];
    for (char c : marks)
        table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto PATH_ENDS = part_ends<EncodeSet::Path>("/?#\\");
constexpr auto QUERY_ENDS = part_ends<EncodeSet::SpecialQuery>("#");
constexpr auto FRAGMENT_ENDS = part_ends<EncodeSet::Fragment>("");

bool is_dot_segment(std::string_view s)
{
    auto dot = [](std::string_view t) { return t == "." || t == "%2e" || t == "%2E"; };
    if (s.empty() || s.size() > 6 || (s[0] != '.' && s[0] != '%'))
        return false;
    if (dot(s))
        return true;
    for (std::size_t cut = 1; cut < s.size(); ++cut)
        if (dot(s.substr(0, cut)) && dot(s.substr(cut)))
            return true;
    return false;
}

} // namespace

std::optional<Url> UrlAccess::read_serialised(std::string_view input)
{
    std::size_t scheme_end;
    if (input.starts_with("https://"))
        scheme_end = 5;
    else if (input.starts_with("http://"))
        scheme_end = 4;
    else
        return std::nullopt;
    if (input.size() > detail::MAX_HREF)
        return std::nullopt;
    const char* p = input.data();
    const std::size_t n = input.size();
    // The host: domain bytes, no empty label, no punycode label (the parser
    // checks those), and a last label that cannot be a number (the parser
    // would read the host as an IPv4 address).
    const std::size_t host_begin = scheme_end + 3;
    std::size_t i = host_begin;
    std::size_t label = host_begin;
    for (;; ++i) {
        char c = i < n ? p[i] : '/';
        if (DOMAIN_BYTES[static_cast<unsigned char>(c)] && c != '.')
            continue;
        if (i == label || (i - label >= 4 && std::string_view(p + label, 4) == "xn--"))
            return std::nullopt;
        if (c != '.')
            break;
        label = i + 1;
    }
    if (detail::is_ascii_digit(p[label]))
        return std::nullopt;
    const std::size_t host_end = i;
    // A port: digits without a leading zero, below 65536, not the scheme's default.
    std::int32_t port = -1;
    std::size_t port_end = host_end;
    if (i < n && p[i] == ':') {
        std::size_t digits = ++i;
        std::uint32_t value = 0;
        while (i < n && detail::is_ascii_digit(p[i]) && i - digits < 5)
            value = value * 10 + static_cast<std::uint32_t>(p[i++] - '0');
        if (i == digits || p[digits] == '0' || value > 65535 || value == (scheme_end == 5 ? 443u : 80u))
            return std::nullopt;
        port = static_cast<std::int32_t>(value);
        port_end = i;
    }
    // The path: no byte the parser encodes or rewrites, no dot segment. An
    // address that ends with its authority has the path "/".
    const bool add_slash = i == n;
    if (!add_slash && p[i] != '/')
        return std::nullopt;
    const std::size_t path_begin = i;
    std::size_t segment = i + 1;
    for (i += !add_slash; !add_slash; ++i) {
        if (i < n && !PATH_ENDS[static_cast<unsigned char>(p[i])])
            continue;
        if (is_dot_segment(std::string_view(p + segment, i - segment)))
            return std::nullopt;
        if (i < n && p[i] == '/') {
            segment = i + 1;
            continue;
        }
        break;
    }
    if (i < n && p[i] != '?' && p[i] != '#')
        return std::nullopt;
    const std::size_t path_end = i;
    bool has_query = i < n && p[i] == '?';
    if (has_query) {
        i = detail::find_marked(QUERY_ENDS, p, i + 1, n);
        if (i < n && p[i] != '#')
            return std::nullopt;
    }
    const std::size_t query_end = i;
    bool has_fragment = i < n;
    if (has_fragment && detail::find_marked(FRAGMENT_ENDS, p, i + 1, n) != n)
        return std::nullopt;

    auto at = [add_slash](std::size_t offset) { return static_cast<std::uint32_t>(offset + add_slash); };
    Url url;
    url.m_href.reserve(n + add_slash);
    url.m_href.assign(input);
    if (add_slash)
        url.m_href.push_back('/');
    // Offsets up to the path's start are those of the input; after it, the
    // added "/" moves them one on.
    auto before = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
    url.m_scheme_end = before(scheme_end);
    url.m_username_begin = url.m_username_end = url.m_password_begin = url.m_password_end = before(host_begin);
    url.m_host_begin = before(host_begin);
    url.m_host_end = before(host_end);
    url.m_port_begin = before(port < 0 ? host_end : host_end + 1);
    url.m_port_end = before(port_end);
    url.m_path_begin = before(path_begin);
    url.m_path_end = at(path_end);
    url.m_query_end = at(query_end);
    url.m_port = port;
    url.m_host_type = HostType::Domain;
    url.m_opaque_path = false;
    url.m_has_query = has_query;
    url.m_has_fragment = has_fragment;
    return url;
}

Url UrlAccess::from_record(const detail::UrlRecord& r)
{
    Url url;
    std::string& href = url.m_href;
    // Sized once, then filled through a cursor: no growth checks per piece.
    href.resize(detail::serialised_size(r));
    char* const begin = href.data();
    char* out = begin;
    auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    auto here = [&]() { return static_cast<std::uint32_t>(out - begin); };
    put(r.scheme);
    url.m_scheme_end = here();
    *out++ = ':';
    if (r.has_host()) {
        put("//");
        url.m_username_begin = here();
        put(r.username);
        url.m_username_end = here();
        if (!r.password.empty()) {
            *out++ = ':';
            url.m_password_begin = here();
            put(r.password);
            url.m_password_end = here();
        } else {
            url.m_password_begin = url.m_password_end = here();
        }
        if (r.includes_credentials())
            *out++ = '@';
        url.m_host_begin = here();
        put(r.host);
        url.m_host_end = here();
        if (r.port >= 0) {
            *out++ = ':';
            url.m_port_begin = here();
            char digits[8];
            int count = 0;
            for (int port = r.port; count == 0 || port > 0; port /= 10)
                digits[count++] = static_cast<char>('0' + port % 10);
            while (count > 0)
                *out++ = digits[--count];
        } else {
            url.m_port_begin = here();
        }
        url.m_port_end = here();
    } else {
        std::uint32_t at = here();
        url.m_username_begin = url.m_username_end = url.m_password_begin = url.m_password_end = at;
        url.m_host_begin = url.m_host_end = url.m_port_begin = url.m_port_end = at;
        // "/." keeps a path that starts with an empty segment from reading as a host.
        if (!r.opaque_path && r.path.size() > 1 && r.path[1] == '/')
            put("/.");
    }
    url.m_path_begin = here();
    put(r.path);
    url.m_path_end = here();
    if (r.has_query) {
        *out++ = '?';
        put(r.query);
    }
    url.m_query_end = here();
    if (r.has_fragment) {
        *out++ = '#';
        put(r.fragment);
    }
    assert(here() == href.size());
    url.m_port = r.port;
    url.m_host_type = r.host_type;
    url.m_opaque_path = r.opaque_path;
    url.m_has_query = r.has_query;
    url.m_has_fragment = r.has_fragment;
    return url;
}

void UrlAccess::to_record(const Url& url, detail::UrlRecord& r)
{
    r.scheme.assign(url.scheme());
    r.username.assign(url.username());
    r.password.assign(url.password());
    r.host.assign(url.hostname());
    r.host_type = url.m_host_type;
    r.port = url.m_port;
    r.path.assign(url.pathname());
    r.opaque_path = url.m_opaque_path;
    r.has_query = url.m_has_query;
    r.query.assign(url.query().value_or(std::string_view {}));
    r.has_fragment = url.m_has_fragment;
    r.fragment.assign(url.fragment().value_or(std::string_view {}));
}

std::string without_password(std::string_view text)
{
    // User information ends at a literal "@": without one there is no
    // password, and no need to parse (a saved session asks for every tab).
    if (text.find('@') == std::string_view::npos)
        return std::string(text);
    auto parsed = Url::parse(text);
    if (!parsed || parsed->password().empty())
        return std::string(text);
    // Cut from the text itself, so the rest stays as it was typed: the
    // authority follows the scheme's ":" and its slashes, its user
    // information ends at its last "@", and the password follows the
    // first ":" there.
    std::size_t colon = text.find(':');
    std::size_t start = colon == std::string_view::npos ? 0 : colon + 1;
    while (start < text.size() && (text[start] == '/' || text[start] == '\\'))
        ++start;
    std::size_t end = text.find_first_of("/\\?#", start);
    std::string_view authority
        = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::size_t at = authority.rfind('@');
    std::size_t secret = at == std::string_view::npos ? std::string_view::npos : authority.substr(0, at).find(':');
    if (secret != std::string_view::npos) {
        std::string cut(text.substr(0, start + secret));
        cut += text.substr(start + at);
        auto again = Url::parse(cut);
        if (again && again->password().empty() && again->hostname() == parsed->hostname())
            return cut;
    }
    Url url = std::move(parsed.value());
    url.set_password("");
    return std::string(url.href());
}

} // namespace zub_url
