// Clearing what the web engine keeps for sites: cookies, caches and storage
// of every normal tab live in the engine's default network session, which is
// cleared whether or not a window has a tab; the site icons go with them.

#include <webkit/webkit.h>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_base/owned.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/favicons.hpp>
#include <zubapp/settings.hpp>

#include "browser/windows.hpp"

namespace zubapp::settings {

namespace detail {

void website_data_cleared(std::optional<std::string> failure)
{
    if (failure)
        zub_base::log::write(zub_base::log::Level::Warn, "zubapp::browser", fmt::format("clearing website data failed: {}", *failure));
}

} // namespace detail

namespace {

void engine_cleared(GObject* source, GAsyncResult* result, gpointer)
{
    zub_base::Owned<GError, g_error_free> error;
    if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, zub_base::out(error))) {
        detail::website_data_cleared(std::nullopt);
        return;
    }
    std::string cause = error && error->message ? error->message : "the engine gave no reason";
    detail::website_data_cleared(cause);
}

} // namespace

void clear_website_data()
{
    // Every type of data, whatever its age (a time span of 0).
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(webkit_network_session_get_default());
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, engine_cleared, nullptr);
    // The window's own part: the icons, and the current tab's data store (a private tab has one of its own).
    auto browser = zub_reactive::Scope::current().use_context<browser::Browser>();
    if (!browser)
        browser = browser::detail::acting_window();
    if (browser)
        browser->clear_website_data();
    else
        favicons::clear();
}

} // namespace zubapp::settings
