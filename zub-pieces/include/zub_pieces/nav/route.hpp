#pragma once

// Destinations of navigation pieces as keys, and routes as data. A host
// compares, stores and persists destinations by their key text only; a
// route's text form is the navigation services' encoding.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_core/nav/route.hpp>

namespace zub_pieces::nav {

// Key conversion of a destination type. Other packages specialise it for
// their own route types.
template <class K>
struct Route;

template <>
struct Route<std::string> {
    static std::string key(const std::string& route) { return route; }
    static std::string title(const std::string& route) { return route; }
    // Every text names a route, the empty text included.
    static std::optional<std::string> from_key(std::string_view key) { return std::string(key); }
};

// The none route and the empty key are the same destination.
template <>
struct Route<std::optional<std::string>> {
    static std::string key(const std::optional<std::string>& route) { return route.value_or(std::string()); }
    static std::string title(const std::optional<std::string>& route) { return key(route); }
    static std::optional<std::optional<std::string>> from_key(std::string_view key)
    {
        if (key.empty())
            return std::optional<std::string>();
        return std::optional<std::string>(std::string(key));
    }
};

// A route as data: segments outermost first, then parameters in order.
struct RoutePath {
    std::vector<std::string> segments;
    zub_core::nav::RoutePairs params;

    std::string to_route() const { return zub_core::nav::encode_route(segments, params); }
    bool navigate() const;
    friend bool operator==(const RoutePath&, const RoutePath&) = default;
};

// True when some navigation level took the route's first step.
bool navigate(std::string_view route);
// The current segments of the active levels, encoded without a query.
std::string current_route();
std::optional<std::string> route_param(std::string_view key);
std::shared_ptr<const zub_core::nav::RoutePairs> route_params();

} // namespace zub_pieces::nav
