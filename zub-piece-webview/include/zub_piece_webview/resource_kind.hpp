#pragma once

// What a sub-resource load fetches, with its wire names: the one kind the web
// view reports and the content blocker decides on, and how a load's kind is
// inferred. Kept free of every other header of the package, so that code
// outside the UI process (a web process's request filter, the content
// blocker's decision module) can use them too.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zub_piece_webview::content {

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

struct ResourceKindName {
    ResourceKind kind;
    std::string_view name;
};

inline constexpr std::array<ResourceKindName, 14> RESOURCE_KIND_NAMES { {
    { ResourceKind::Document, "document" },
    { ResourceKind::Subdocument, "subdocument" },
    { ResourceKind::Script, "script" },
    { ResourceKind::Stylesheet, "stylesheet" },
    { ResourceKind::Image, "image" },
    { ResourceKind::Font, "font" },
    { ResourceKind::Media, "media" },
    { ResourceKind::Xhr, "xhr" },
    { ResourceKind::Fetch, "fetch" },
    { ResourceKind::WebSocket, "web-socket" },
    { ResourceKind::Ping, "ping" },
    { ResourceKind::Object, "object" },
    { ResourceKind::Other, "other" },
    { ResourceKind::Unknown, "unknown" },
} };

// "document", "subdocument", …, "web-socket", …, "unknown".
constexpr std::string_view resource_kind_name(ResourceKind kind)
{
    for (const auto& entry : RESOURCE_KIND_NAMES)
        if (entry.kind == kind)
            return entry.name;
    return "unknown";
}

// The kind of a wire name; none for a name outside the table.
constexpr std::optional<ResourceKind> resource_kind_from_name(std::string_view name)
{
    for (const auto& entry : RESOURCE_KIND_NAMES)
        if (entry.name == name)
            return entry.kind;
    return std::nullopt;
}

// The kind a file extension suggests ("unknown" when none does).
ResourceKind kind_from_extension(std::string_view url);
// The kind of a load from its address, its Accept header and whether it is a document load.
ResourceKind infer_kind(std::string_view url, std::optional<std::string_view> accept, bool document);

// Whether an address is one the in-process resource scheme serves, in any
// of its three forms.
bool is_resource_address(std::string_view url);

} // namespace zub_piece_webview::content
