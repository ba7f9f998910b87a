// The basic URL parser: the URL standard's state machine, run over UTF-8
// bytes. Every byte of a non-ASCII code point is in every percent-encode
// set, so working byte by byte gives the same output as code points would.

#include "url_record.hpp"

#include "ascii.hpp"
#include "encode_sets.hpp"
#include "host.hpp"
#include "text_encoding_internal.hpp"

#include <zub_base/utf8.hpp>
#include <zub_url/percent_encoding.hpp>

#include <cstring>

namespace zub_url::detail {
namespace {

constexpr int END = -1;

bool is_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s)
{
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s)
{
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot_segment(std::string_view s)
{
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s)
{
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.")
        || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Most segments cannot be dot segments at all: a cheap first test.
bool may_be_dot_segment(std::string_view s)
{
    return !s.empty() && s.size() <= 6 && (s[0] == '.' || s[0] == '%');
}

// The first segment of a serialised non-opaque path.
std::string_view first_segment(std::string_view path)
{
    if (path.empty())
        return {};
    auto next = path.find('/', 1);
    return path.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
}

void shorten_path(UrlRecord& url)
{
    auto last = url.path.rfind('/');
    if (last == std::string::npos)
        return;
    if (url.scheme == "file" && last == 0 && is_normalized_windows_drive_letter(std::string_view(url.path).substr(1)))
        return;
    url.path.resize(last);
}

void copy_base_authority(UrlRecord& url, const Url& base)
{
    url.username.assign(base.username());
    url.password.assign(base.password());
    url.host.assign(base.hostname());
    url.host_type = base.host_type();
    auto port = base.port_number();
    url.port = port ? *port : -1;
}

void copy_base_query(UrlRecord& url, const Url& base)
{
    auto query = base.query();
    url.has_query = query.has_value();
    url.query.assign(query.value_or(std::string_view {}));
}

constexpr bool is_scheme_byte(char c)
{
    return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// The bytes at which each state's fast scan stops.
enum : unsigned char {
    STOP_AUTHORITY = 1, // @ / ? # and backslash
    STOP_HOST = 2,      // : / ? # [ ] and backslash
    STOP_PATH = 4,      // / ? # and backslash
    STOP_OPAQUE = 8,    // ? # space
};

constexpr std::array<unsigned char, 256> STOPS = [] {
    std::array<unsigned char, 256> table {};
    auto mark = [&](std::string_view bytes, unsigned char bit) {
        for (char c : bytes)
            table[static_cast<unsigned char>(c)] |= bit;
    };
    mark("@/?#\\", STOP_AUTHORITY);
    mark(":/?#\\[]", STOP_HOST);
    mark("/?#\\", STOP_PATH);
    mark("?# ", STOP_OPAQUE);
    return table;
}();

// Per stop mask, the bytes at which a scan stops, as a plain table.
template <unsigned char MASK>
constexpr std::array<bool, 256> STOP_TABLE = [] {
    std::array<bool, 256> table {};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = (STOPS[b] & MASK) != 0;
    return table;
}();

// The first index from `from` on whose byte stops the scan.
template <unsigned char MASK>
std::size_t scan_to_stop(std::string_view input, std::size_t from)
{
    return find_marked(STOP_TABLE<MASK>, input.data(), from, input.size());
}

// For one encode set and one stop mask: the bytes that end a plain run,
// either because the scan stops there or because they must be encoded.
template <EncodeSet SET, unsigned char MASK>
constexpr std::array<bool, 256> RUN_ENDS = [] {
    std::array<bool, 256> table {};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = (STOPS[b] & MASK) != 0 || TABLES[static_cast<std::size_t>(SET)][b];
    return table;
}();

// Percent-encodes bytes from `from` until a stop byte and answers where it
// stopped. Plain runs go in with one append each.
template <EncodeSet SET, unsigned char MASK>
std::size_t append_encoded_to_stop(std::string& out, std::string_view input, std::size_t from)
{
    const auto& ends = RUN_ENDS<SET, MASK>;
    const auto* bytes = input.data();
    const std::size_t n = input.size();
    std::size_t i = from;
    while (true) {
        std::size_t run = i;
        i = find_marked(ends, bytes, i, n);
        out.append(bytes + run, i - run);
        if (i == n || (STOPS[static_cast<unsigned char>(bytes[i])] & MASK))
            return i;
        append_percent_byte(out, static_cast<unsigned char>(bytes[i]));
        ++i;
    }
}

struct InputShape {
    bool non_ascii = false;
    bool tab_or_newline = false;
};

// One pass, eight bytes at a time: whether any byte has its high bit set,
// and whether any is a tab or newline (looked for exactly only when some
// byte below 0x20 turns up, which is rare).
InputShape inspect(std::string_view input)
{
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::uint64_t high = 0;
    std::uint64_t controls = 0;
    std::size_t i = 0;
    auto take = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, input.data() + at, 8);
        high |= word;
        controls |= (word - ONES * 0x20) & ~word;
    };
    for (; i + 8 <= input.size(); i += 8)
        take(i);
    if (i < input.size() && input.size() >= 8) {
        take(input.size() - 8); // the last eight bytes, overlapping what was read
    } else {
        for (; i < input.size(); ++i) {
            auto byte = static_cast<unsigned char>(input[i]);
            high |= byte;
            controls |= byte < 0x20 ? 0x80 : 0;
        }
    }
    InputShape shape;
    shape.non_ascii = (high & HIGHS) != 0;
    if ((controls & HIGHS) != 0)
        shape.tab_or_newline = input.find('\t') != std::string_view::npos
            || input.find('\n') != std::string_view::npos || input.find('\r') != std::string_view::npos;
    return shape;
}

// Bytes that a path segment keeps as they are and that do not end it.
constexpr std::array<bool, 256> PATH_PLAIN = [] {
    std::array<bool, 256> table {};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = !TABLES[static_cast<std::size_t>(EncodeSet::Path)][b] && (STOPS[b] & STOP_PATH) == 0;
    return table;
}();

constexpr std::array<bool, 256> PATH_SEGMENT_END = [] {
    std::array<bool, 256> table {};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = !PATH_PLAIN[b];
    return table;
}();

// From `from`, the index of the "/" that ends the last of a run of segments
// that need neither encoding nor dot handling; npos when there is none.
std::size_t skip_plain_segments(std::string_view input, std::size_t from)
{
    std::size_t complete = std::string_view::npos;
    std::size_t segment = from;
    while (true) {
        std::size_t i = find_marked(PATH_SEGMENT_END, input.data(), segment, input.size());
        if (i == input.size() || input[i] != '/' || may_be_dot_segment(input.substr(segment, i - segment)))
            return complete;
        complete = i;
        segment = i + 1;
    }
}

// Drops leading and trailing C0 controls and spaces.
std::string_view trim_controls_and_space(std::string_view input)
{
    std::size_t begin = 0;
    std::size_t end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20)
        --end;
    return input.substr(begin, end - begin);
}

} // namespace

bool is_special_scheme(std::string_view scheme)
{
    switch (scheme.size()) {
    case 2:
        return scheme == "ws";
    case 3:
        return scheme == "ftp" || scheme == "wss";
    case 4:
        return scheme == "http" || scheme == "file";
    case 5:
        return scheme == "https";
    default:
        return false;
    }
}

int default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

bool UrlRecord::is_special() const { return is_special_scheme(scheme); }

void UrlRecord::clear()
{
    scheme.clear();
    username.clear();
    password.clear();
    host.clear();
    host_type = HostType::None;
    port = -1;
    path.clear();
    opaque_path = false;
    query.clear();
    has_query = false;
    fragment.clear();
    has_fragment = false;
}

ParseOutcome basic_parse(std::string_view raw_input, const Url* base, UrlRecord& url, State state_override,
                         const TextEncoding* encoding, ParseError& error)
{
    auto fail = [&error](ParseError e) {
        error = e;
        return ParseOutcome::Failure;
    };

    std::string_view input = raw_input;
    if (state_override == State::None) {
        url.clear();
        input = trim_controls_and_space(input);
    }
    // Tabs and newlines vanish; text that is not UTF-8 reads as U+FFFD.
    const InputShape shape = inspect(input);
    const bool has_tab_or_newline = shape.tab_or_newline;
    const bool has_non_ascii = shape.non_ascii;
    std::string cleaned;
    if (has_tab_or_newline) {
        cleaned.reserve(input.size());
        for (char ch : input)
            if (ch != '\t' && ch != '\n' && ch != '\r')
                cleaned.push_back(ch);
        input = cleaned;
    }
    if (has_non_ascii && !zub_base::utf8::is_valid(input)) {
        cleaned = zub_base::utf8::make_valid(input);
        input = cleaned;
    }
    if (encoding && encoding->is_utf8())
        encoding = nullptr;

    State state = state_override == State::None ? State::SchemeStart : state_override;
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    std::ptrdiff_t pointer = 0;
    // The buffer of the standard is always a run of the input in the states
    // that need it, so it is kept as the start of that run.
    std::ptrdiff_t buffer_start = 0;
    bool scheme_has_upper = false;
    // Whether the authority after its last "@" holds ":", "[" or "]".
    bool host_needs_its_state = false;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // The path state appends its segment to url.path as it goes.
    bool segment_open = false;
    std::size_t segment_start = 0;
    // The port state's digits.
    bool port_digits_seen = false;
    std::uint32_t port_value = 0;

    // One unsigned comparison covers both ends: -1 wraps to the largest size.
    auto at = [&](std::ptrdiff_t i) -> int {
        auto index = static_cast<std::size_t>(i);
        return index < input.size() ? static_cast<unsigned char>(input[index]) : END;
    };
    auto remaining_starts_with = [&](char ch) { return at(pointer + 1) == ch; };
    auto rest_from_pointer = [&]() {
        return pointer < n ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view {};
    };
    auto buffer = [&]() {
        return input.substr(static_cast<std::size_t>(buffer_start), static_cast<std::size_t>(pointer - buffer_start));
    };
    // Whether the scheme is special, kept in step with every change of url.scheme.
    bool scheme_special = url.is_special();
    bool url_is_file = url.scheme == "file";
    auto special = [&]() { return scheme_special; };
    auto set_scheme = [&](std::string_view scheme) {
        url.scheme.assign(scheme);
        scheme_special = is_special_scheme(scheme);
        url_is_file = scheme == "file";
    };
    // A failed host leaves a setter's URL as it was; a fresh parse writes
    // straight into the record, which is dropped on failure anyway.
    auto assign_host = [&](std::string_view text) -> std::optional<ParseError> {
        if (state_override == State::None)
            return parse_host(text, !special(), url.host, url.host_type);
        std::string host;
        HostType type = HostType::None;
        if (auto e = parse_host(text, !special(), host, type))
            return e;
        url.host = std::move(host);
        url.host_type = type;
        return std::nullopt;
    };
    auto start_query = [&]() {
        url.query.clear();
        url.has_query = true;
        state = State::Query;
        buffer_start = pointer + 1;
    };
    auto start_fragment = [&]() {
        url.fragment.clear();
        url.has_fragment = true;
        state = State::Fragment;
    };

    while (true) {
        const int c = at(pointer);
        switch (state) {
        case State::None:
        case State::SchemeStart:
            if (is_ascii_alpha(c)) {
                state = State::Scheme;
                buffer_start = pointer;
                scheme_has_upper = c >= 'A' && c <= 'Z';
            } else if (state_override == State::None) {
                state = State::NoScheme;
                --pointer;
            } else {
                return fail(ParseError::MissingSchemeNonRelativeUrl);
            }
            break;

        case State::Scheme:
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                scheme_has_upper |= c >= 'A' && c <= 'Z';
                while (pointer + 1 < n && is_scheme_byte(input[static_cast<std::size_t>(pointer + 1)])) {
                    ++pointer;
                    char byte = input[static_cast<std::size_t>(pointer)];
                    scheme_has_upper |= byte >= 'A' && byte <= 'Z';
                }
                break;
            } else if (c == ':') {
                // The scheme, lower-cased, without allocating when it is already.
                std::string_view raw = buffer();
                std::string lowered;
                if (scheme_has_upper) {
                    lowered.assign(raw);
                    for (char& ch : lowered)
                        ch = to_ascii_lower(ch);
                    raw = lowered;
                }
                if (state_override != State::None) {
                    bool buffer_special = is_special_scheme(raw);
                    if (special() != buffer_special)
                        return ParseOutcome::Ok;
                    if ((url.includes_credentials() || url.port >= 0) && raw == "file")
                        return ParseOutcome::Ok;
                    if (url.scheme == "file" && url.host_type == HostType::Empty)
                        return ParseOutcome::Ok;
                }
                set_scheme(raw);
                if (state_override != State::None) {
                    if (url.port >= 0 && url.port == default_port(url.scheme))
                        url.port = -1;
                    return ParseOutcome::Ok;
                }
                if (url.scheme == "file") {
                    state = State::File;
                } else if (special() && base && base->scheme() == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                } else {
                    url.path.clear();
                    url.opaque_path = true;
                    state = State::OpaquePath;
                }
            } else if (state_override == State::None) {
                state = State::NoScheme;
                pointer = -1;
            } else {
                return fail(ParseError::MissingSchemeNonRelativeUrl);
            }
            break;

        case State::NoScheme:
            if (!base || (base->has_opaque_path() && c != '#'))
                return fail(ParseError::MissingSchemeNonRelativeUrl);
            if (base->has_opaque_path() && c == '#') {
                set_scheme(base->scheme());
                url.path.assign(base->pathname());
                url.opaque_path = true;
                copy_base_query(url, *base);
                start_fragment();
            } else if (base->scheme() != "file") {
                state = State::Relative;
                --pointer;
            } else {
                state = State::File;
                --pointer;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining_starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::Relative;
                --pointer;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
                buffer_start = pointer + 1;
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::Relative:
            set_scheme(base->scheme());
            if (c == '/') {
                state = State::RelativeSlash;
            } else if (special() && c == '\\') {
                state = State::RelativeSlash;
            } else {
                copy_base_authority(url, *base);
                url.path.assign(base->pathname());
                copy_base_query(url, *base);
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c != END) {
                    url.has_query = false;
                    url.query.clear();
                    shorten_path(url);
                    state = State::Path;
                    --pointer;
                }
            }
            break;

        case State::RelativeSlash:
            if (special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
                buffer_start = pointer + 1;
            } else {
                copy_base_authority(url, *base);
                state = State::Path;
                --pointer;
            }
            break;

        case State::SpecialAuthoritySlashes:
            if (c == '/' && remaining_starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::SpecialAuthorityIgnoreSlashes;
                --pointer;
            }
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
                buffer_start = pointer + 1;
            }
            break;

        case State::Authority:
            if (c == '@') {
                if (at_sign_seen)
                    (password_token_seen ? url.password : url.username).append("%40");
                at_sign_seen = true;
                std::string_view credentials = buffer();
                for (std::size_t i = 0; i < credentials.size(); ++i) {
                    if (credentials[i] == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    auto& target = password_token_seen ? url.password : url.username;
                    // Encode the rest of the run up to the next ":" in one go.
                    std::size_t end = password_token_seen ? credentials.size() : credentials.find(':', i);
                    if (end == std::string_view::npos)
                        end = credentials.size();
                    append_percent_encoded(target, credentials.substr(i, end - i), EncodeSet::Userinfo);
                    i = end - 1;
                }
                buffer_start = pointer + 1;
                host_needs_its_state = false;
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && pointer == buffer_start)
                    return fail(ParseError::HostMissing);
                if (!host_needs_its_state && pointer > buffer_start) {
                    // No port and no brackets: the buffer is the host, and the
                    // host state would only walk it again to the same end.
                    if (auto e = assign_host(buffer()))
                        return fail(*e);
                    state = State::PathStart;
                    --pointer;
                    break;
                }
                pointer = buffer_start - 1;
                state = State::Host;
                buffer_start = pointer + 1;
            } else {
                host_needs_its_state |= c == ':' || c == '[' || c == ']';
                // Plain bytes only join the buffer: skip to the next one that matters.
                pointer = static_cast<std::ptrdiff_t>(
                              scan_to_stop<STOP_AUTHORITY | STOP_HOST>(input, static_cast<std::size_t>(pointer) + 1))
                    - 1;
            }
            break;

        case State::Host:
        case State::Hostname:
            if (state_override != State::None && url.scheme == "file") {
                --pointer;
                state = State::FileHost;
                buffer_start = pointer + 1;
            } else if (c == ':' && !inside_brackets) {
                if (pointer == buffer_start)
                    return fail(ParseError::HostMissing);
                if (state_override == State::Hostname)
                    return ParseOutcome::Ok;
                if (auto e = assign_host(buffer()))
                    return fail(*e);
                state = State::Port;
                port_digits_seen = false;
                port_value = 0;
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                std::string_view host_text = buffer();
                --pointer;
                if (special() && host_text.empty())
                    return fail(ParseError::HostMissing);
                if (state_override != State::None && host_text.empty()
                    && (url.includes_credentials() || url.port >= 0))
                    return ParseOutcome::Ok;
                if (host_text.empty()) {
                    url.host.clear();
                    url.host_type = HostType::Empty;
                } else if (auto e = assign_host(host_text)) {
                    return fail(*e);
                }
                state = State::PathStart;
                if (state_override != State::None)
                    return ParseOutcome::Ok;
            } else {
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                pointer = static_cast<std::ptrdiff_t>(
                              scan_to_stop<STOP_HOST>(input, static_cast<std::size_t>(pointer) + 1))
                    - 1;
            }
            break;

        case State::Port:
            if (is_ascii_digit(c)) {
                port_digits_seen = true;
                if (port_value <= 65535)
                    port_value = port_value * 10 + static_cast<std::uint32_t>(c - '0');
            } else if (c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\')
                       || state_override != State::None) {
                if (port_digits_seen) {
                    if (port_value > 65535)
                        return fail(ParseError::PortOutOfRange);
                    auto port = static_cast<std::int32_t>(port_value);
                    url.port = port == default_port(url.scheme) ? -1 : port;
                    port_digits_seen = false;
                }
                if (state_override != State::None)
                    return ParseOutcome::Ok;
                state = State::PathStart;
                --pointer;
            } else {
                return fail(ParseError::PortInvalid);
            }
            break;

        case State::File:
            set_scheme("file");
            url.host.clear();
            url.host_type = HostType::Empty;
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->scheme() == "file") {
                url.host.assign(base->hostname());
                url.host_type = base->host_type();
                url.path.assign(base->pathname());
                copy_base_query(url, *base);
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c != END) {
                    url.has_query = false;
                    url.query.clear();
                    if (!starts_with_windows_drive_letter(rest_from_pointer()))
                        shorten_path(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --pointer;
                }
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
                buffer_start = pointer + 1;
            } else {
                if (base && base->scheme() == "file") {
                    url.host.assign(base->hostname());
                    url.host_type = base->host_type();
                    std::string_view base_first = first_segment(base->pathname());
                    if (!starts_with_windows_drive_letter(rest_from_pointer())
                        && is_normalized_windows_drive_letter(base_first)) {
                        url.path.push_back('/');
                        url.path.append(base_first);
                    }
                }
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileHost:
            if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
                std::string_view host_text = buffer();
                --pointer;
                if (state_override == State::None && is_windows_drive_letter(host_text)) {
                    // The drive letter stays in the buffer and becomes the first segment.
                    segment_open = true;
                    segment_start = url.path.size();
                    url.path.push_back('/');
                    url.path.append(host_text);
                    state = State::Path;
                } else if (host_text.empty()) {
                    url.host.clear();
                    url.host_type = HostType::Empty;
                    if (state_override != State::None)
                        return ParseOutcome::Ok;
                    state = State::PathStart;
                } else {
                    if (auto e = assign_host(host_text))
                        return fail(*e);
                    if (url.host == "localhost") {
                        url.host.clear();
                        url.host_type = HostType::Empty;
                    }
                    if (state_override != State::None)
                        return ParseOutcome::Ok;
                    state = State::PathStart;
                }
            }
            break;

        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (c != '/' && c != '\\')
                    --pointer;
            } else if (state_override == State::None && c == '?') {
                start_query();
            } else if (state_override == State::None && c == '#') {
                start_fragment();
            } else if (c != END) {
                state = State::Path;
                if (c != '/')
                    --pointer;
            } else if (state_override != State::None && url.host_type == HostType::None) {
                url.path.push_back('/');
            }
            break;

        case State::Path: {
            if (!segment_open && c != END && !url_is_file) {
                // Whole plain segments followed by "/" go in with one append.
                std::size_t complete = skip_plain_segments(input, static_cast<std::size_t>(pointer));
                if (complete != std::string_view::npos) {
                    url.path.push_back('/');
                    url.path.append(input.data() + pointer, complete - static_cast<std::size_t>(pointer));
                    pointer = static_cast<std::ptrdiff_t>(complete);
                    break;
                }
            }
            if (!segment_open) {
                segment_open = true;
                segment_start = url.path.size();
                url.path.push_back('/');
            }
            bool slash = c == '/' || (special() && c == '\\');
            if (c == END || slash || (state_override == State::None && (c == '?' || c == '#'))) {
                segment_open = false;
                std::string_view segment = std::string_view(url.path).substr(segment_start + 1);
                bool dots = may_be_dot_segment(segment);
                if (dots && is_double_dot_segment(segment)) {
                    url.path.resize(segment_start);
                    shorten_path(url);
                    if (!slash)
                        url.path.push_back('/');
                } else if (dots && is_single_dot_segment(segment)) {
                    url.path.resize(segment_start);
                    if (!slash)
                        url.path.push_back('/');
                } else if (url.scheme == "file" && segment_start == 0 && is_windows_drive_letter(segment)) {
                    url.path[segment_start + 2] = ':';
                }
                if (c == '?')
                    start_query();
                else if (c == '#')
                    start_fragment();
            } else {
                // Runs of plain bytes go in one append.
                // The first byte is never a stop here (it fell through the test
                // above), except a "\\" of a non-special URL or a "?" or "#" of a
                // setter, which the path keeps.
                std::size_t first = static_cast<std::size_t>(pointer);
                if (encode_table(EncodeSet::Path)[static_cast<unsigned char>(c)])
                    append_percent_byte(url.path, static_cast<unsigned char>(c));
                else
                    url.path.push_back(static_cast<char>(c));
                pointer = static_cast<std::ptrdiff_t>(
                              append_encoded_to_stop<EncodeSet::Path, STOP_PATH>(url.path, input, first + 1))
                    - 1;
            }
            break;
        }

        case State::OpaquePath:
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            } else if (c == ' ') {
                int next = at(pointer + 1);
                if (next == '?' || next == '#')
                    url.path.append("%20");
                else
                    url.path.push_back(' ');
            } else if (c != END) {
                pointer = static_cast<std::ptrdiff_t>(append_encoded_to_stop<EncodeSet::C0Control, STOP_OPAQUE>(
                              url.path, input, static_cast<std::size_t>(pointer)))
                    - 1;
            }
            break;

        case State::Query:
            if ((state_override == State::None && c == '#') || c == END) {
                auto set = special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                std::string_view text = buffer();
                const TextEncoding* query_encoding = encoding;
                if (query_encoding && (!special() || url.scheme == "ws" || url.scheme == "wss"))
                    query_encoding = nullptr;
                if (query_encoding)
                    append_percent_encoded_in(url.query, text, set, *query_encoding);
                else
                    append_percent_encoded(url.query, text, set);
                buffer_start = pointer + 1;
                if (c == '#')
                    start_fragment();
            } else {
                // The query runs to the next "#": jump there.
                std::size_t end = state_override != State::None ? std::string_view::npos
                                                                 : input.find('#', static_cast<std::size_t>(pointer));
                pointer = (end == std::string_view::npos ? n : static_cast<std::ptrdiff_t>(end)) - 1;
            }
            break;

        case State::Fragment:
            if (c != END) {
                append_percent_encoded(url.fragment, input.substr(static_cast<std::size_t>(pointer)),
                                       EncodeSet::Fragment);
                pointer = n;
            }
            break;
        }

        if (pointer >= n)
            break;
        ++pointer;
    }
    return ParseOutcome::Ok;
}

} // namespace zub_url::detail
