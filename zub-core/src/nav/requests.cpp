#include <zub_core/nav/requests.hpp>


#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_process/routes.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include "nav/state.hpp"
#include "tree/debug_form.hpp"

namespace zub_core::nav {

namespace {

// Any thread. Before the main poster exists the route only waits in the slot,
// where the launch deep link finds it.
void notify_requested_route()
{
    if (!zub_reactive::has_main_poster())
        return;
    zub_reactive::on_main([] {
        if (auto route = zub_process::routes::take())
            apply_route_request(*route);
    });
}

} // namespace

void request_route(std::string_view route)
{
    install_route_notifier();
    zub_process::routes::request(route);
}

void install_route_notifier() { zub_process::routes::set_notifier(&notify_requested_route); }

void apply_route_request(std::string_view route)
{
    if (current_route() == route)
        return;
    if (!navigate(route))
        ZUB_WARN(TARGET, "requested route {} did not match", tree::debug_quoted(route));
}

std::optional<std::string> take_requested_route() { return zub_process::routes::take(); }

std::optional<std::string> launch_deeplink()
{
    if (auto env = zub_base::env::get_unicode("ZUB_DEEPLINK"); env && !env->empty())
        return env;
    if (auto requested = zub_process::routes::requested()) {
        if (requested->empty())
            return std::nullopt;
        return requested;
    }
    const auto& own = state().launch_deeplink;
    if (own && !own->empty())
        return own;
    return std::nullopt;
}

bool has_launch_deeplink() { return launch_deeplink().has_value(); }

void set_launch_deeplink(std::string_view route) { state().launch_deeplink = std::string(route); }

void set_nav_store(std::shared_ptr<NavStore> store)
{
    std::shared_ptr<NavStore> old = std::exchange(state().nav_store, std::move(store));
}

bool has_nav_store() { return state().nav_store != nullptr; }

std::optional<std::string> nav_store_load(std::string_view key)
{
    std::shared_ptr<NavStore> store = state().nav_store;
    if (!store)
        return std::nullopt;
    return store->load(key);
}

void nav_store_save(std::string_view key, std::string_view value)
{
    std::shared_ptr<NavStore> store = state().nav_store;
    if (store)
        store->save(key, value);
}

} // namespace zub_core::nav
