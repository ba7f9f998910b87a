#pragma once

// What a sub-resource load fetches, with its wire names. Kept free of every
// other header of the package, so that code outside the UI process (the
// content blocker's web-process decision module) can read the names too.

#include <array>
#include <cstddef>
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

inline constexpr std::array<std::string_view, 14> RESOURCE_KIND_NAMES
    = { "document", "subdocument", "script", "stylesheet", "image",  "font",  "media",
        "xhr",      "fetch",       "web-socket", "ping",   "object", "other", "unknown" };

// "document", "subdocument", …, "web-socket", …, "unknown".
constexpr std::string_view resource_kind_name(ResourceKind kind)
{
    return RESOURCE_KIND_NAMES[static_cast<std::size_t>(kind)];
}

// The kind of a wire name; none for a name outside the table.
constexpr std::optional<ResourceKind> resource_kind_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < RESOURCE_KIND_NAMES.size(); ++i)
        if (RESOURCE_KIND_NAMES[i] == name)
            return static_cast<ResourceKind>(i);
    return std::nullopt;
}

} // namespace zub_piece_webview::content
