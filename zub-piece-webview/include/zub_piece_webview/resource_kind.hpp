#pragma once

// What a sub-resource load fetches, with its wire names: the one kind the web
// view reports and the content blocker decides on. Kept free of every other
// header of the package, so that code outside the UI process (the content
// blocker's web-process decision module) can read the names too.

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

} // namespace zub_piece_webview::content
