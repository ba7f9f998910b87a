#pragma once

// What the address field's text means (an address or a search), the host
// predicates behind that decision, and the forms in which the browser shows,
// stores and compares addresses. Addresses produced here are the URL
// parser's serialisation; user names and passwords never reach the history
// key, the display forms or the site.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto_model::address {

// The decision on address-field text.
class Classified {
public:
    enum class Kind : std::uint8_t { Url, Search, Nothing };

    static Classified url(std::string address) { return { Kind::Url, std::move(address) }; }
    static Classified search(std::string terms) { return { Kind::Search, std::move(terms) }; }
    static Classified nothing() { return { Kind::Nothing, {} }; }

    Kind kind() const { return m_kind; }
    bool is_url() const { return m_kind == Kind::Url; }
    bool is_search() const { return m_kind == Kind::Search; }
    bool is_nothing() const { return m_kind == Kind::Nothing; }
    // The address for Url, the trimmed terms for Search, empty for Nothing.
    const std::string& text() const { return m_text; }

    bool operator==(const Classified&) const = default;

private:
    Classified(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::string m_text;
};

Classified classify(std::string_view text);
// The address of the home-page setting, or none when it is no address.
std::optional<std::string> home_page(std::string_view text);

bool valid_label(std::string_view label);
bool valid_hostname(std::string_view host);
// Whether the last label is a top-level domain the browser recognises (case-sensitive).
bool known_tld(std::string_view host);
// A bracketed IPv6 literal or a dotted-quad IPv4 literal.
bool is_ip_literal(std::string_view host);
// Hosts that the HTTPS upgrade leaves alone.
bool is_local_host(std::string_view host);

// The key that identifies a page: http, https and file addresses without
// fragment and credentials; none for other addresses.
std::optional<std::string> history_key(std::string_view address);
// Plain http to https for domain names without an explicit port that are not local.
std::string upgrade_to_https(std::string_view address);

enum class DisplayForm : bool { Short, Full };
// Short shows a host label in Unicode only when it cannot pass for another
// (mixed scripts, lookalikes of a Latin label keep their "xn--" form).
std::string display(std::string_view address, DisplayForm form);
// The text to edit in the address field; it loads the same resource when submitted.
std::string editable(std::string_view address);
// The lower-cased host without one leading "www.".
std::optional<std::string> site(std::string_view address);
// One upper-cased letter or digit of the site, or "•".
std::string monogram(std::string_view address);
// 0 to 359.
std::uint32_t monogram_hue(std::string_view address);

bool is_secure(std::string_view address);
// Addresses handed to the operating system instead of the web view.
bool is_system_url(std::string_view address);
// Links to other applications that open without asking the user.
bool opens_without_asking(std::string_view address);
// The part after the first "://", without one leading "www.". No parsing.
std::string strip_scheme(std::string_view address);

struct UserAgentPreset {
    std::string_view id;
    std::string_view label;
    std::string_view agent;
};
// The six presets in settings order.
std::span<const UserAgentPreset> user_agent_presets();

class UserAgentChoice {
public:
    enum class Kind : std::uint8_t { Default, WebEngine, Agent };

    static UserAgentChoice standard() { return { Kind::Default, {} }; }
    static UserAgentChoice web_engine() { return { Kind::WebEngine, {} }; }
    static UserAgentChoice agent(std::string text) { return { Kind::Agent, std::move(text) }; }

    Kind kind() const { return m_kind; }
    // The agent text for Agent, empty otherwise.
    const std::string& text() const { return m_text; }

    bool operator==(const UserAgentChoice&) const = default;

private:
    UserAgentChoice(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    std::string m_text;
};

// From the settings' user-agent id and custom text.
UserAgentChoice user_agent_choice(std::string_view id, std::string_view custom);

} // namespace velto_model::address
