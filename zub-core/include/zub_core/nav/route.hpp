#pragma once

// Routes: the text form of a navigation position, segments from the outermost
// level inward and optional query pairs ("library/history?q=1"). Only the five
// characters that carry structure are percent-coded, so routes stay readable.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub_core::nav {

using RoutePair = std::pair<std::string, std::string>;
using RoutePairs = std::vector<RoutePair>;

struct ParsedRoute {
    std::vector<std::string> segments;
    RoutePairs params;

    friend bool operator==(const ParsedRoute&, const ParsedRoute&) = default;
};

// A leading "/" is ignored; empty segments and empty query pieces are dropped.
ParsedRoute parse_route(std::string_view route);
// No "?" is written without pairs.
std::string encode_route(const std::vector<std::string>& segments, const RoutePairs& params);

// Escapes "%", "&", "/", "=" and "?" only; every other byte is kept.
std::string percent_encode(std::string_view text);
// A "%" not followed by two hex digits stays; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// The pairs of the latest navigation. A handle keeps the list it was given:
// a later navigation installs a new list.
std::shared_ptr<const RoutePairs> route_params();
// The value of the first pair with exactly this key.
std::optional<std::string> route_param(std::string_view key);

} // namespace zub_core::nav
