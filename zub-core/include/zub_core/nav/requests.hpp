#pragma once

// Navigation asked for from outside the interface: application links, the
// launch deep link and code on other threads, all through the process-wide
// requested-route slot; and the store in which navigation pieces keep their
// positions between runs.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zub_core::nav {

// Any thread: a newer request replaces one the main thread has not taken yet.
void request_route(std::string_view route);
// Installs the notifier that posts the requested route to the main thread.
void install_route_notifier();
// Navigates unless the route is the current one; a route nothing takes is logged.
void apply_route_request(std::string_view route);
std::optional<std::string> take_requested_route();

// ZUB_DEEPLINK, else a requested route, else the application's own; empty
// values count as unset.
std::optional<std::string> launch_deeplink();
bool has_launch_deeplink();
void set_launch_deeplink(std::string_view route);

// Load and save of an opaque text per key.
class NavStore {
public:
    virtual ~NavStore() = default;
    virtual std::optional<std::string> load(std::string_view key) = 0;
    virtual void save(std::string_view key, std::string_view value) = 0;
};

void set_nav_store(std::shared_ptr<NavStore> store);
bool has_nav_store();
// Without a store loads find nothing and saves are dropped.
std::optional<std::string> nav_store_load(std::string_view key);
void nav_store_save(std::string_view key, std::string_view value);

} // namespace zub_core::nav
