#pragma once

// What a web view loads itself and how a failed load is described: the
// load-error vocabulary, the schemes the engine handles, the user-agent
// choice, and the rule by which a response becomes a download.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zub_piece_webview::browsing {

enum class LoadErrorKind : std::uint8_t { Offline, HostNotFound, Timeout, Connection, Certificate, Secure, Unsupported, Other };

// "offline", "host-not-found", "timeout", "connection", "certificate", "secure", "unsupported", "other".
std::string_view json_name(LoadErrorKind kind);
// The case name: "Offline", "HostNotFound", …
std::string_view text_name(LoadErrorKind kind);
std::optional<LoadErrorKind> load_error_kind_from_json(std::string_view name);

struct LoadError {
    std::string url; // "" when the platform gave none
    LoadErrorKind error = LoadErrorKind::Other;
    std::int64_t code = 0; // the platform's error code
    std::string text; // the platform's localized description

    // The host of `url`, or "" when it does not parse or has none.
    std::string host() const;
    friend bool operator==(const LoadError&, const LoadError&) = default;
};

// What the view tells sites it is.
struct UserAgent {
    struct Engine {
        friend bool operator==(const Engine&, const Engine&) = default;
    };
    struct Default {
        friend bool operator==(const Default&, const Default&) = default;
    };
    struct Custom {
        std::string text; // trimmed; a blank text changes nothing
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    std::variant<Engine, Default, Custom> value = Engine {};

    static UserAgent engine() { return { Engine {} }; }
    static UserAgent default_agent() { return { Default {} }; }
    static UserAgent custom(std::string text) { return { Custom { std::move(text) } }; }
    // The text a Custom choice sets, trimmed; none for the other cases and a blank text.
    std::optional<std::string> custom_text() const;
    friend bool operator==(const UserAgent&, const UserAgent&) = default;
};

// Whether the engine loads an address itself; other schemes go to the system.
bool engine_scheme(std::string_view url);

// Whether a page (at `opener`, none when it has no address yet) may open the
// address in a new tab. The browser opens it with the user's authority, so a
// page gets only what it may load in its own place: http, https and blank
// addresses; a local file only from a local file, a resource only from its
// own provider's pages; never a top-level data document, a source view or
// another internal page.
bool page_may_open(std::optional<std::string_view> opener, std::string_view url);

// "Version/{version} Safari/605.1.15", or the mobile form.
std::string application_name(std::string_view version, bool mobile);

// The response policy's answers, with the platform's values.
enum class ResponsePolicy : std::uint8_t { Cancel = 0, Allow = 1, Download = 2 };

// What the response policy reads of one navigation response.
struct ResponseFacts {
    std::string_view url;
    bool can_show_mime = true;
    bool is_http = false;
    std::optional<std::string_view> content_disposition;
};

// A response without a download handler is always allowed. One that asks for
// an attachment or cannot be shown becomes a download; for a view with a
// resource provider a resource-scheme response is cancelled instead (the
// piece offers it itself).
ResponsePolicy response_policy(bool downloads, std::uint64_t resource_provider, const ResponseFacts& response);

// The file name offered for a resource-scheme download: the last path
// segment of the address before any query or fragment.
std::string resource_download_name(std::string_view url);

} // namespace zub_piece_webview::browsing
