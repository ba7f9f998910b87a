#pragma once

// Destinations of navigation pieces as keys, and routes as data. A host
// compares, stores and persists destinations by their key text only; a
// route's text form is the navigation services' encoding.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/parse.hpp>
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

// A number is keyed by its decimal digits; no other text names it.
template <>
struct Route<std::uint64_t> {
    static std::string key(std::uint64_t route) { return std::to_string(route); }
    static std::string title(std::uint64_t route) { return key(route); }
    static std::optional<std::uint64_t> from_key(std::string_view key)
    {
        auto value = zub_base::parse::decimal<std::uint64_t>(key);
        if (!value || key != Route::key(*value))
            return std::nullopt;
        return value;
    }
};

// The none route and the empty key are the same destination.
template <class K>
struct Route<std::optional<K>> {
    static std::string key(const std::optional<K>& route) { return route ? Route<K>::key(*route) : std::string(); }
    static std::string title(const std::optional<K>& route) { return route ? Route<K>::title(*route) : std::string(); }
    static std::optional<std::optional<K>> from_key(std::string_view key)
    {
        if (key.empty())
            return std::optional<K>();
        std::optional<K> route = Route<K>::from_key(key);
        if (!route)
            return std::nullopt;
        return std::optional<std::optional<K>>(std::in_place, std::move(*route));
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
