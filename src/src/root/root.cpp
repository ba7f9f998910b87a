#include <zubapp/root.hpp>

#include <thread>

#include <velto_adblock/prefs.hpp>
#include <zub_base/env.hpp>
#include <zub_base/log.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_url/url.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/menus.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/store.hpp>

#include "browser/seams.hpp"

namespace zubapp {

bool open_url(const browser::Browser& browser, std::string_view url)
{
    auto parsed = zub_url::Url::parse(url);
    if (!parsed)
        return false;
    std::string_view scheme = parsed.value().scheme();
    if (scheme != "http" && scheme != "https")
        return false;
    browser.open_seed(browser::Seed { std::nullopt, std::string(url), "", false, false }, true, std::nullopt);
    return true;
}

zub_core::build::AnyPiece root()
{
    // Fixture mode is settled first: everything after it asks whether it is on.
    fixtures::install();
    // A scripted run chooses its blocking level for the run alone, and only in
    // fixture mode: the stored level stays as the user left it.
    if (fixtures::active()) {
        auto level = zub_base::env::get_unicode("VELTO_BLOCKING");
        velto_adblock::prefs::set_run_level(velto_adblock::prefs::blocking_override(true, level ? level->c_str() : nullptr));
    }
    // 3.
    adblock::install();
    // 4.
    settings::install();
    // 5. Opens the library once for the process; nobody waits for it.
    std::thread([] { static_cast<void>(store::worker()); }).detach();
    // 6. Every build is a window with its own model.
    return zub_core::build::AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx& cx) {
        browser::Browser browser = browser::Browser::create();
        zub_reactive::Scope::current().provide(browser);
        // The menu bar acts on the window built last, and on nothing once that window is gone.
        zub_pieces::menus::app_menu([browser] {
            return browser.tabs.tabs.is_live() ? menus(browser) : std::vector<zub_pieces::menus::MenuEntry> {};
        });
        zub_core::urls::on_open_url([browser](std::string_view url) { return open_url(browser, url); });
        return zub_core::build::build(chrome::window(browser), cx);
    }));
}

} // namespace zubapp
