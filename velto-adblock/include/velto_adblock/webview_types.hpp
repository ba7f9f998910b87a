#pragma once

// Stand-ins for the web view's own shared types, holding only what the
// content blocker hands to or takes from a web view. They move to the web
// view package once it exists.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <velto_adblock/records.hpp>

namespace velto_adblock::webview {

// The kinds a web view reports for a sub-resource request, in its order.
enum class ResourceKind : std::uint8_t {
    Document,
    Subdocument,
    Script,
    Stylesheet,
    Image,
    Font,
    Media,
    Xhr,
    Fetch,
    WebSocket,
    Ping,
    Object,
    Other,
    Unknown,
};

// "document", "subdocument", …, "web-socket", …, "unknown".
std::string_view json_name(ResourceKind kind);
std::optional<ResourceKind> kind_from_json(std::string_view name);
// The blocker's kind; "unknown" has none.
std::optional<velto_adblock::ResourceKind> blocker_kind(ResourceKind kind);

// One load the web view blocked.
struct BlockedLoad {
    std::string url;
    std::string page_url;
    ResourceKind kind = ResourceKind::Unknown;
};

// One compiled content-rule list as a web view takes it.
struct ContentRuleList {
    std::string identifier;
    std::string version;
    std::string rules; // WebKit content-blocker JSON

    ContentRuleList(std::string identifier_, std::string version_, std::string rules_)
        : identifier(std::move(identifier_)), version(std::move(version_)), rules(std::move(rules_))
    {
    }
};

} // namespace velto_adblock::webview
