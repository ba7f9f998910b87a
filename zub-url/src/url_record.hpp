#pragma once

// The URL record as the parser builds it: one string per component. The
// parser fills a per-thread record whose strings keep their capacity, so a
// parse allocates only the final serialisation.

#include <zub_url/url.hpp>

#include <optional>
#include <string>

namespace zub_url {

class TextEncoding;

namespace detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;           // serialised; meaningful when host_type != None
    HostType host_type = HostType::None;
    std::int32_t port = -1;     // -1 for none
    // A non-opaque path is kept serialised: each segment preceded by "/",
    // so "" is the empty list and "/" the list of one empty segment.
    std::string path;
    bool opaque_path = false;
    std::string query;
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;

    void clear();
    bool has_host() const { return host_type != HostType::None; }
    bool is_special() const;
    bool includes_credentials() const { return !username.empty() || !password.empty(); }
    bool cannot_have_credentials_or_port() const
    {
        return host_type == HostType::None || host_type == HostType::Empty || scheme == "file";
    }
};

// Where the state machine starts when it runs for a setter.
enum class State : unsigned char {
    None,
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

enum class ParseOutcome : unsigned char { Ok, Failure };

// The basic URL parser. Without an override the record starts cleared and
// the input is trimmed; with one it edits `url` in place, as the setters need.
ParseOutcome basic_parse(std::string_view input, const Url* base, UrlRecord& url, State state_override,
                         const TextEncoding* encoding, ParseError& error);

// Offsets into the serialisation are 32-bit.
inline constexpr std::size_t MAX_HREF = 0xFFFFFFFEu;
std::size_t serialised_size(const UrlRecord& record);

// Special scheme's default port, or -1 (also for "file" and other schemes).
int default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

} // namespace detail

struct UrlAccess {
    static Url from_record(const detail::UrlRecord& record);
    // An http(s) address that is certainly its own serialisation, read
    // without the parser; none when it may not be.
    static std::optional<Url> read_serialised(std::string_view input);
    static void to_record(const Url& url, detail::UrlRecord& record);
};

} // namespace zub_url
