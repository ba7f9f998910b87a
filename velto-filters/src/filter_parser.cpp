#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include <velto_filters/request.hpp>
#include <zub_base/memory.hpp>
#include <zub_url/idna.hpp>
#include <zub_url/percent_encoding.hpp>

#include "hashing.hpp"
#include "parsed.hpp"
#include "regex.hpp"

namespace velto_filters::detail {

namespace {

enum class Outcome { Added, Unsupported, Invalid };


struct TypeName {
    std::string_view name;
    unsigned bit;
};

// Resource-type options; bit numbers follow RequestType.
constexpr std::array<TypeName, 19> TYPE_OPTIONS { {
    { "document", 0 }, { "doc", 0 },
    { "subdocument", 1 }, { "frame", 1 },
    { "script", 2 },
    { "stylesheet", 3 }, { "css", 3 },
    { "image", 4 },
    { "font", 5 },
    { "media", 6 },
    { "xmlhttprequest", 7 }, { "xhr", 7 },
    { "websocket", 8 },
    { "ping", 9 },
    { "object", 10 },
    { "other", 11 },
    { "popup", 12 },
    { "object-subrequest", 13 },
    { "beacon", 9 },
} };

// Every space is at most " ": one comparison answers for nearly every byte.
bool is_space(char c)
{
    return static_cast<unsigned char>(c) <= ' '
        && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v');
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

constexpr bool is_domain_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Requests carry their hosts as the URL parser writes them, internationalised
// names in punycode: a name written in Unicode is compared in that form.
std::optional<std::string> ascii_host(std::string_view host)
{
    if (is_ascii(host))
        return lower(host);
    auto ascii = zub_url::domain_to_ascii(host);
    if (!ascii)
        return std::nullopt;
    return std::move(ascii).value();
}

// A domain of a domain list: ASCII letters, digits, "-", "_" and dots, an
// IPv6 address in brackets, or "name.*" for the name under any public suffix.
// Written into `d`, a buffer kept from domain to domain.
bool parse_domain(std::string_view text, std::string& d)
{
    text = trim(text);
    if (is_ascii(text)) {
        // The common case: the lower-case text is the domain, "name.*" and all.
        d.assign(text);
        for (char& c : d)
            c = ascii_lower(c);
    } else {
        bool entity = text.size() > 2 && text.substr(text.size() - 2) == ".*";
        auto host = ascii_host(entity ? text.substr(0, text.size() - 2) : text);
        if (!host)
            return false;
        d = std::move(*host);
        if (entity)
            d += ".*";
    }
    if (d.empty())
        return false;
    std::string_view body = d;
    if (body.size() > 2 && body.front() == '[' && body.back() == ']') {
        for (char c : body.substr(1, body.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
                return false;
        return true;
    }
    if (body.size() > 2 && body.substr(body.size() - 2) == ".*")
        body.remove_suffix(2);
    if (body.empty() || body.front() == '.' || body.back() == '.')
        return false;
    for (char c : body)
        if (!is_domain_char(c))
            return false;
    return true;
}

// Splits "a.com|~b.com" (or with commas for element hiding) into the scratch
// lists of the line, adding to what they hold; the domains themselves are
// copied into the arena.
bool parse_domain_list(std::string_view text, char separator, SetData& data)
{
    auto& include = data.scratch.include_domains;
    auto& exclude = data.scratch.exclude_domains;
    std::string& domain = data.scratch.domain;
    while (true) {
        auto cut = text.find(separator);
        std::string_view item = trim(text.substr(0, cut));
        if (!item.empty()) {
            bool negated = item.front() == '~';
            if (negated)
                item.remove_prefix(1);
            if (!parse_domain(item, domain))
                return false;
            (negated ? exclude : include).push_back(data.arena.copy(domain));
        }
        if (cut == std::string_view::npos)
            break;
        text.remove_prefix(cut + 1);
    }
    std::sort(include.begin(), include.end());
    include.erase(std::unique(include.begin(), include.end()), include.end());
    std::sort(exclude.begin(), exclude.end());
    exclude.erase(std::unique(exclude.begin(), exclude.end()), exclude.end());
    return true;
}

std::uint32_t keep_text(SetData& data, std::string_view line)
{
    if (data.debug != DebugTexts::Keep)
        return UINT32_MAX;
    data.texts.emplace_back(line);
    return static_cast<std::uint32_t>(data.texts.size() - 1);
}

struct CosmeticMarker {
    std::size_t at = std::string_view::npos;
    std::string_view marker;
};

// The first element-hiding marker of the line, if any: "##", "#@#", "#?#",
// "#@?#", "#$#", "#@$#", "#%#" or "#@%#". They all read "#", perhaps "@",
// perhaps one of "?$%", then "#", so at most one begins at any "#" and its
// bytes are read in place of comparing every form there.
CosmeticMarker find_cosmetic_marker(std::string_view line)
{
    for (auto pos = line.find('#'); pos != std::string_view::npos; pos = line.find('#', pos + 1)) {
        std::size_t at = pos + 1;
        if (at < line.size() && line[at] == '@')
            ++at;
        if (at < line.size() && (line[at] == '?' || line[at] == '$' || line[at] == '%'))
            ++at;
        if (at < line.size() && line[at] == '#')
            return { pos, line.substr(pos, at + 1 - pos) };
    }
    return {};
}

Outcome parse_cosmetic(SetData& data, std::string_view line, CosmeticMarker marker, ParseStats& stats)
{
    if (marker.marker != "##" && marker.marker != "#@#")
        return Outcome::Unsupported; // extended, scriptlet and style rules
    std::string_view selector = trim(line.substr(marker.at + marker.marker.size()));
    if (selector.empty())
        return Outcome::Invalid;
    if (selector.front() == '+' || selector.front() == '^')
        return Outcome::Unsupported; // scriptlets and HTML filters
    // Rules that restyle rather than hide ("sel {top:0}", ":style(...)", ":remove()").
    if (selector.back() == '}' && selector.find(" {") != std::string_view::npos)
        return Outcome::Unsupported;
    // One search for the colons in place of one for each of the two forms.
    for (auto colon = selector.find(':'); colon != std::string_view::npos; colon = selector.find(':', colon + 1)) {
        std::string_view after = selector.substr(colon + 1);
        if (after.starts_with("style(") || after.starts_with("remove("))
            return Outcome::Unsupported;
    }
    CosmeticFilter filter;
    filter.exception = marker.marker == "#@#";
    auto& scratch = data.scratch;
    scratch.include_domains.clear();
    scratch.exclude_domains.clear();
    if (!parse_domain_list(line.substr(0, marker.at), ',', data))
        return Outcome::Invalid;
    if (!is_safe_selector(selector)) {
        ++stats.unsafe;
        return Outcome::Invalid;
    }
    filter.set_selector(data.arena.copy(selector));
    filter.set_domains(data.arena, scratch.include_domains, scratch.exclude_domains);
    filter.text_index = keep_text(data, line);
    data.add(filter);
    return Outcome::Added;
}

// Where the options begin ("$" included), or npos.
std::size_t options_start(std::string_view body)
{
    // A regular expression with no options may itself contain "$".
    if (body.size() > 2 && body.front() == '/' && body.back() == '/')
        return std::string_view::npos;
    // memrchr passes over many bytes at a time where rfind compares one by one.
    const void* dollar = body.empty() ? nullptr : memrchr(body.data(), '$', body.size());
    return dollar ? static_cast<std::size_t>(static_cast<const char*>(dollar) - body.data()) : std::string_view::npos;
}

// One piece of a filter's identity mixed in eight bytes at a time: every
// network filter is hashed so, and only filters of one parse are compared.
std::uint64_t mix_piece(std::uint64_t h, std::string_view piece)
{
    constexpr std::uint64_t K = 0x9e3779b97f4a7c15ULL;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * K;
        h ^= h >> 29;
    };
    std::size_t i = 0;
    for (; i + 8 <= piece.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, piece.data() + i, 8);
        mix(word);
    }
    // The last bytes as a copy of them would read them, lowest first: a copy
    // of a length known only here is a call for every filter.
    std::uint64_t last = 0;
    for (std::size_t k = piece.size(); k-- > i;)
        last = (last << 8) | static_cast<unsigned char>(piece[k]);
    // The length ends the piece: "ab" then "c" is not "a" then "bc".
    mix(last ^ (static_cast<std::uint64_t>(piece.size()) << 56));
    return h;
}

// Puts the options in order where they are: the caller is done with their order.
std::uint64_t identity_of(std::string_view pattern_part, std::span<std::string_view> options)
{
    std::uint64_t h = mix_piece(FNV_OFFSET, pattern_part);
    // Most filters have one option or none: nothing to put in order.
    if (options.size() > 1)
        std::sort(options.begin(), options.end());
    for (std::string_view o : options)
        if (o != "badfilter")
            h = mix_piece(h, o);
    return h;
}

// The address part of a pattern as requests spell it: the host of a "||" or
// "|scheme://" pattern in its ASCII form, every other non-ASCII byte
// percent-encoded (upper-case hex, as the URL parser writes it).
std::optional<std::string> ascii_pattern(std::string_view p, bool host_anchored)
{
    if (is_ascii(p))
        return std::string(p);
    std::size_t host_begin = std::string_view::npos;
    if (host_anchored) {
        host_begin = 0;
    } else if (auto scheme_end = p.find("://"); scheme_end != std::string_view::npos
               && std::all_of(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(scheme_end), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+'
                          || c == '-' || c == '.';
                  })) {
        host_begin = scheme_end + 3;
    }
    std::string out;
    if (host_begin != std::string_view::npos) {
        std::size_t host_end = p.find_first_of("/^:?#*|", host_begin);
        if (host_end == std::string_view::npos)
            host_end = p.size();
        std::string_view host = p.substr(host_begin, host_end - host_begin);
        out.assign(p.substr(0, host_begin));
        if (!host.empty()) {
            auto ascii = ascii_host(host);
            if (!ascii)
                return std::nullopt;
            out += *ascii;
        }
        p.remove_prefix(host_end);
    }
    zub_url::append_percent_encoded(out, p, zub_url::EncodeSet::C0Control);
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What the pass over a pattern must know of each byte, looked up once a byte.
enum PatternByte : std::uint8_t { PLAIN, BLANK, WIDE, STAR };
constexpr std::array<std::uint8_t, 256> PATTERN_BYTES = [] {
    std::array<std::uint8_t, 256> kinds {};
    kinds[' '] = kinds['\t'] = BLANK;
    kinds['*'] = STAR;
    for (std::size_t b = 0x80; b < kinds.size(); ++b)
        kinds[b] = WIDE;
    return kinds;
}();

// Each byte as a pattern keeps it, in lower case or as written: one load in
// place of a comparison and a choice for every byte.
constexpr std::array<char, 256> byte_map(bool lower)
{
    std::array<char, 256> map {};
    for (std::size_t b = 0; b < map.size(); ++b)
        map[b] = lower ? ascii_lower(static_cast<char>(b)) : static_cast<char>(b);
    return map;
}
constexpr std::array<char, 256> LOWER_BYTES = byte_map(true);
constexpr std::array<char, 256> SAME_BYTES = byte_map(false);

// The bytes a host may hold, in either case.
constexpr std::array<bool, 256> HOST_BYTES = [] {
    std::array<bool, 256> host {};
    for (std::size_t b = 0; b < host.size(); ++b)
        host[b] = is_domain_char(ascii_lower(static_cast<char>(b)));
    return host;
}();

// A pattern as it is matched: the address part as requests spell it,
// lower-cased unless the case matters, "**" as "*". False when it holds a
// blank or a host no address can have. An ASCII pattern, nearly every one, is
// copied in one pass that does all of it.
bool matched_pattern(std::string_view p, bool host_anchored, bool match_case, std::string& text)
{
    text.assign(p.size(), '\0');
    char* out = text.data();
    const char* map = match_case ? SAME_BYTES.data() : LOWER_BYTES.data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < p.size();) {
        // Eight bytes at once while none of them is a blank, a "*" or beyond
        // ASCII, as in most of nearly every pattern.
        if (i + 8 <= p.size()) {
            constexpr std::uint64_t ONES = 0x0101010101010101ULL;
            constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
            auto holds = [](std::uint64_t word, char c) {
                std::uint64_t x = word ^ (ONES * static_cast<unsigned char>(c));
                return (x - ONES) & ~x & HIGHS;
            };
            std::uint64_t word;
            std::memcpy(&word, p.data() + i, 8);
            if (!((word & HIGHS) | holds(word, ' ') | holds(word, '\t') | holds(word, '*'))) {
                if (!match_case) {
                    // A byte of "A".."Z" gets its high bit from the first sum and not from the second.
                    std::uint64_t upper = (word + ONES * (0x80 - 'A')) & ~(word + ONES * (0x80 - 'Z' - 1)) & HIGHS;
                    word |= upper >> 2;
                }
                std::memcpy(out + n, &word, 8);
                n += 8;
                i += 8;
                continue;
            }
        }
        char c = p[i++];
        auto kind = PATTERN_BYTES[static_cast<unsigned char>(c)];
        if (kind == PLAIN) {
            out[n++] = map[static_cast<unsigned char>(c)];
            continue;
        }
        if (kind == BLANK)
            return false;
        if (kind == WIDE) {
            if (std::any_of(p.begin() + static_cast<std::ptrdiff_t>(i - 1), p.end(), is_blank))
                return false;
            auto ascii = ascii_pattern(p, host_anchored);
            if (!ascii)
                return false;
            text = std::move(*ascii);
            if (!match_case)
                for (char& t : text)
                    t = ascii_lower(t);
            text.erase(std::unique(text.begin(), text.end(), [](char a, char b) { return a == '*' && b == '*'; }),
                       text.end());
            return true;
        }
        if (n == 0 || out[n - 1] != '*')
            out[n++] = '*';
    }
    text.resize(n);
    return true;
}

// The same for the body of a regular expression: an encoded character is a
// group, so that a repetition after it still repeats the whole character.
// Inside a class the bytes of one character cannot be told apart: refused.
std::optional<std::string> ascii_regex(std::string_view re)
{
    if (is_ascii(re))
        return std::string(re);
    std::string out;
    bool in_class = false;
    for (std::size_t i = 0; i < re.size();) {
        auto u = static_cast<unsigned char>(re[i]);
        if (u < 0x80) {
            if (re[i] == '\\' && i + 1 < re.size() && static_cast<unsigned char>(re[i + 1]) >= 0x80) {
                ++i; // an escaped character stands for itself
                continue;
            }
            if (re[i] == '\\' && i + 1 < re.size()) {
                out.append(re.substr(i, 2));
                i += 2;
                continue;
            }
            if (re[i] == '[')
                in_class = true;
            else if (re[i] == ']')
                in_class = false;
            out += re[i++];
            continue;
        }
        if (in_class)
            return std::nullopt;
        std::size_t end = i + 1;
        while (end < re.size() && (static_cast<unsigned char>(re[end]) & 0xc0) == 0x80)
            ++end;
        bool repeated = end < re.size() && (re[end] == '*' || re[end] == '+' || re[end] == '?' || re[end] == '{');
        if (repeated)
            out += '(';
        zub_url::append_percent_encoded(out, re.substr(i, end - i), zub_url::EncodeSet::C0Control);
        if (repeated)
            out += ')';
        i = end;
    }
    return out;
}

Outcome parse_network(SetData& data, std::string_view line)
{
    NetworkFilter filter;
    std::string_view body = line;
    if (body.substr(0, 2) == "@@") {
        filter.flags |= EXCEPTION;
        body.remove_prefix(2);
    }
    std::string_view pattern = body;
    auto& scratch = data.scratch;
    auto& options = scratch.options;
    options.clear();
    scratch.include_domains.clear();
    scratch.exclude_domains.clear();
    if (auto dollar = options_start(body); dollar != std::string_view::npos) {
        pattern = body.substr(0, dollar);
        std::string_view rest = body.substr(dollar + 1);
        while (true) {
            auto comma = rest.find(',');
            std::string_view option = trim(rest.substr(0, comma));
            if (option.empty())
                return Outcome::Invalid;
            options.push_back(option);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }

    std::uint16_t positive = 0;
    std::uint16_t negative = 0;
    bool cosmetic_control = false;
    for (std::string_view option : options) {
        std::string name = lower(option.substr(0, option.find('=')));
        bool negated = !name.empty() && name.front() == '~';
        std::string_view bare = negated ? std::string_view(name).substr(1) : std::string_view(name);
        // The types first: most options name one.
        if (auto t = std::find_if(TYPE_OPTIONS.begin(), TYPE_OPTIONS.end(), [&](const TypeName& n) { return n.name == bare; });
            t != TYPE_OPTIONS.end()) {
            (negated ? negative : positive) |= static_cast<std::uint16_t>(1u << t->bit);
            continue;
        }
        if (bare == "third-party" || bare == "3p" || bare == "first-party" || bare == "1p") {
            bool third = (bare == "third-party" || bare == "3p") != negated;
            filter.flags |= third ? THIRD_PARTY : FIRST_PARTY;
            continue;
        }
        if (negated)
            return Outcome::Unsupported;
        if (bare == "domain") {
            auto eq = option.find('=');
            if (eq == std::string_view::npos || !parse_domain_list(option.substr(eq + 1), '|', data))
                return Outcome::Invalid;
            if (scratch.include_domains.empty() && scratch.exclude_domains.empty())
                return Outcome::Invalid;
        } else if (bare == "match-case") {
            filter.flags |= MATCH_CASE;
        } else if (bare == "important") {
            filter.flags |= IMPORTANT;
        } else if (bare == "badfilter") {
            filter.flags |= BADFILTER;
        } else if (bare == "generichide" || bare == "ghide") {
            filter.flags |= GENERICHIDE;
            cosmetic_control = true;
        } else if (bare == "elemhide" || bare == "ehide") {
            filter.flags |= ELEMHIDE;
            cosmetic_control = true;
        } else if (bare == "collapse") {
            // About how a blocked element is shown; a load is blocked all the same.
        } else {
            // Options that ask for something other than blocking or allowing a load (redirect,
            // removeparam, csp and the like), and those not known: the filter as a plain block
            // would misapply it.
            return Outcome::Unsupported;
        }
    }
    if ((filter.flags & THIRD_PARTY) && (filter.flags & FIRST_PARTY))
        return Outcome::Invalid;
    if (cosmetic_control && !(filter.flags & EXCEPTION))
        return Outcome::Invalid;

    if ((filter.flags & EXCEPTION) && (positive & ~negative & (1u << static_cast<unsigned>(RequestType::Document))))
        filter.flags |= DOCUMENT;
    if (positive)
        filter.types = static_cast<std::uint16_t>(positive & ~negative);
    else if (negative)
        filter.types = static_cast<std::uint16_t>(ALL_TYPES & ~negative);
    else if (cosmetic_control)
        filter.types = 0; // a switch for element hiding, not a request filter
    else
        filter.types = ALL_TYPES;
    if (!cosmetic_control && (filter.types & ALL_REQUEST_TYPES) == 0)
        return Outcome::Unsupported; // popups and other loads that are never checked here

    bool match_case = filter.flags & MATCH_CASE;
    if (pattern.size() > 2 && pattern.front() == '/' && pattern.back() == '/') {
        // A plain scan: find_first_of asks memchr about every character.
        if (std::any_of(pattern.begin(), pattern.end(), is_blank))
            return Outcome::Invalid;
        filter.flags |= REGEX;
        // Checked before the body is copied, encoded or compiled.
        if (pattern.size() - 2 > MAX_REGEX_LENGTH)
            return Outcome::Unsupported;
        auto body = ascii_regex(pattern.substr(1, pattern.size() - 2));
        if (!body)
            return Outcome::Unsupported;
        switch (regex_verdict(*body, match_case)) {
        case RegexVerdict::Usable:
            break;
        case RegexVerdict::Unsupported:
            return Outcome::Unsupported;
        case RegexVerdict::Invalid:
            return Outcome::Invalid;
        }
        filter.set_pattern(data.arena.copy(*body));
    } else {
        std::string_view p = pattern;
        if (p.substr(0, 2) == "||") {
            filter.flags |= HOST_ANCHOR;
            p.remove_prefix(2);
        } else if (p.substr(0, 1) == "|") {
            filter.flags |= LEFT_ANCHOR;
            p.remove_prefix(1);
        }
        if (!p.empty() && p.back() == '|') {
            filter.flags |= RIGHT_ANCHOR;
            p.remove_suffix(1);
        }
        std::string& text = scratch.pattern;
        if (!matched_pattern(p, filter.flags & HOST_ANCHOR, match_case, text))
            return Outcome::Invalid; // a blank, or a host no address can have
        // A "*" at either end makes that end's anchor meaningless.
        if (!text.empty() && text.front() == '*') {
            text.erase(0, 1);
            filter.flags &= ~(LEFT_ANCHOR | HOST_ANCHOR);
        }
        if (!text.empty() && text.back() == '*') {
            text.pop_back();
            filter.flags &= ~RIGHT_ANCHOR;
        }
        if (filter.flags & HOST_ANCHOR) {
            std::string_view written = text; // not read again through the string at every byte
            std::size_t n = 0;
            while (n < written.size() && HOST_BYTES[static_cast<unsigned char>(written[n])])
                ++n;
            if (n > 0 && n + 1 == text.size() && text[n] == '^' && !(filter.flags & RIGHT_ANCHOR)) {
                filter.flags |= HOST_ONLY;
                if (match_case)
                    for (char& c : text)
                        c = ascii_lower(c); // host names have no case
            }
        }
        bool anchored = filter.flags & (LEFT_ANCHOR | HOST_ANCHOR | RIGHT_ANCHOR);
        if (text.empty() && !anchored && options.empty())
            return Outcome::Invalid; // would match every load
        filter.set_pattern(data.arena.copy(text));
    }
    filter.set_domains(data.arena, scratch.include_domains, scratch.exclude_domains);
    filter.identity = identity_of(pattern, options);
    if (filter.flags & EXCEPTION)
        filter.identity = fnv1a("@@", filter.identity);
    filter.text_index = keep_text(data, line);
    data.add(filter);
    return Outcome::Added;
}

// The bytes of a host name in lower case.
constexpr std::array<bool, 256> LOWER_HOST_BYTES = [] {
    std::array<bool, 256> host {};
    for (std::size_t b = 0; b < host.size(); ++b)
        host[b] = is_domain_char(static_cast<char>(b));
    return host;
}();

// "||host^" or "@@||host^" with a lower-case host and nothing else: most
// lines of a list. Added as parse_network would add it, from one pass over
// the host; false for any other line, which is left to parse_network.
bool parse_plain_host(SetData& data, std::string_view line)
{
    bool exception = line.starts_with("@@");
    std::string_view body = exception ? line.substr(2) : line;
    if (body.size() < 4 || body[0] != '|' || body[1] != '|' || body.back() != '^')
        return false;
    std::string_view pattern = body.substr(2);
    for (char c : pattern.substr(0, pattern.size() - 1))
        if (!LOWER_HOST_BYTES[static_cast<unsigned char>(c)])
            return false;
    NetworkFilter filter;
    filter.flags = HOST_ANCHOR | HOST_ONLY | (exception ? std::uint32_t { EXCEPTION } : 0);
    filter.types = ALL_TYPES;
    filter.set_pattern(data.arena.copy(pattern));
    filter.identity = identity_of(body, {});
    if (exception)
        filter.identity = fnv1a("@@", filter.identity);
    filter.text_index = keep_text(data, line);
    data.add(filter);
    return true;
}

void count(Outcome outcome, bool cosmetic, ParseStats& stats)
{
    switch (outcome) {
    case Outcome::Added:
        ++(cosmetic ? stats.cosmetic : stats.network);
        break;
    case Outcome::Unsupported:
        ++stats.unsupported;
        break;
    case Outcome::Invalid:
        ++stats.invalid;
        break;
    }
}

} // namespace

void parse_line(SetData& data, std::string_view line, ParseStats& stats)
{
    line = trim(line);
    if (parse_plain_host(data, line)) {
        ++stats.network;
        return;
    }
    if (line.empty() || line.front() == '!' || (line.front() == '[' && line.back() == ']') || line == "#"
        || line.substr(0, 2) == "# ") {
        ++stats.comments;
        return;
    }
    if (auto marker = find_cosmetic_marker(line); marker.at != std::string_view::npos) {
        count(parse_cosmetic(data, line, marker, stats), true, stats);
        return;
    }
    count(parse_network(data, line), false, stats);
}

void parse_hosts_line(SetData& data, std::string_view line, ParseStats& stats)
{
    std::string_view text = trim(line.substr(0, line.find('#')));
    if (text.empty()) {
        ++stats.comments;
        return;
    }
    std::array<std::string_view, 2> words;
    std::size_t n = 0;
    while (!text.empty()) {
        std::size_t end = 0;
        while (end < text.size() && !is_space(text[end]))
            ++end;
        if (n == words.size()) {
            ++stats.invalid; // one address may name one host here
            return;
        }
        words[n++] = text.substr(0, end);
        text = trim(text.substr(end));
    }
    auto ascii = ascii_host(words[n - 1]);
    if (!ascii) {
        ++stats.invalid;
        return;
    }
    std::string host = std::move(*ascii);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    static constexpr std::array<std::string_view, 9> LOCAL_NAMES {
        "localhost", "localhost.localdomain", "local", "broadcasthost", "ip6-localhost",
        "ip6-loopback", "0.0.0.0", "ip6-allnodes", "ip6-allrouters",
    };
    if (std::find(LOCAL_NAMES.begin(), LOCAL_NAMES.end(), host) != LOCAL_NAMES.end()) {
        ++stats.comments;
        return;
    }
    if (host.empty() || host.front() == '.' || host.find("..") != std::string::npos
        || !std::all_of(host.begin(), host.end(), is_domain_char)) {
        ++stats.invalid;
        return;
    }
    std::string written = "||" + host + "^";
    NetworkFilter filter;
    filter.flags = HOST_ANCHOR | HOST_ONLY;
    filter.set_pattern(data.arena.copy(std::string_view(written).substr(2)));
    filter.identity = identity_of(written, {});
    filter.text_index = keep_text(data, written);
    data.add(filter);
    ++stats.network;
}

} // namespace velto_filters::detail
