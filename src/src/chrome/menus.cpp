#include <zubapp/chrome.hpp>

#include <velto_adblock/catalog.hpp>
#include <velto_adblock/prefs.hpp>
#include <velto_model/address.hpp>
#include <zub_core/anim/anim.hpp>
#include <zub_part_clipboard/clipboard.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace {

using zub_pieces::menus::menu_entry;
using zub_pieces::menus::menu_separator;
using zub_pieces::menus::sub_menu;
using zub_pieces::sources::TextSource;

MenuEntry with_id(MenuEntry entry, const zub_core::element_id::ElementId& id) { return std::move(entry).id(id); }

// Tracked: the window has a current tab showing a page.
bool has_page(const browser::Browser& browser)
{
    auto cur = browser.current();
    return cur && cur->has_page();
}

std::string current_address(const browser::Browser& browser)
{
    auto cur = browser.current_untracked();
    return cur ? cur->url_untracked() : std::string();
}

} // namespace

std::int64_t zoom_step(std::int64_t zoom, int direction)
{
    if (direction > 0) {
        for (std::int64_t step : ZOOM_STEPS)
            if (step > zoom)
                return step;
        return zoom;
    }
    std::int64_t found = zoom;
    for (std::int64_t step : ZOOM_STEPS)
        if (step < zoom)
            found = step;
    return found;
}

void zoom(const browser::Browser& browser, std::int32_t direction)
{
    auto cur = browser.current_untracked();
    if (!cur)
        return;
    // Every command goes through set_zoom, so the site's zoom is written each time.
    std::int64_t now = cur->zoom.get_untracked();
    std::int64_t next = direction == 0 ? settings::PAGE_ZOOM.signal().get_untracked() : zoom_step(now, direction);
    // A step with nowhere to go leaves the zoom as it is: set_zoom's clamp would
    // otherwise take a zoom beyond the steps back against the direction asked.
    if (direction != 0 && next == now)
        return;
    cur->set_zoom(next);
}

void toggle_desktop(const browser::Browser& browser)
{
    if (auto cur = browser.current_untracked())
        cur->desktop.set(!cur->desktop.get_untracked());
}

void open_find(const browser::Browser& browser)
{
    auto cur = browser.current_untracked();
    if (cur && zub_reactive::untrack([&] { return cur->has_page(); }))
        cur->finding.set(true);
}

std::optional<velto_adblock::Level> site_level(const browser::Browser& browser)
{
    auto cur = browser.current();
    if (!cur)
        return std::nullopt;
    auto site = velto_model::address::site(cur->url_tracked());
    if (!site)
        return std::nullopt;
    auto levels = velto_adblock::SiteLevels::from_json(velto_adblock::prefs::SITE_LEVELS.signal().get());
    if (!levels.is_ok())
        return std::nullopt;
    return levels.value().get(*site);
}

std::vector<MenuEntry> blocking_menu(browser::Browser browser)
{
    std::vector<MenuEntry> entries;
    // An information line, never selectable.
    entries.push_back(menu_entry(TextSource::dynamic([browser] {
                          auto cur = browser.current();
                          return res::str::blocked_count(cur ? static_cast<std::int64_t>(cur->blocked.get()) : 0).format();
                      })).enabled(false));
    // Without the request filter nothing is blocked, whatever the level says.
    if (adblock::signals().filter_failure.get())
        entries.push_back(menu_entry(res::str::blocking_filter_off()).enabled(false));
    entries.push_back(menu_separator());
    entries.push_back(menu_entry(TextSource::dynamic([] {
                          return res::str::blocking_site_default(velto_adblock::prefs::level_label(velto_adblock::prefs::LEVEL.signal().get()))
                              .format();
                      }))
                          .checked([browser] { return !site_level(browser).has_value(); })
                          .action([browser] {
                              velto_adblock::prefs::set_site_level(current_address(browser), std::nullopt);
                          }));
    for (const velto_adblock::Level& level : velto_adblock::preset_levels()) {
        std::string k(level.name());
        entries.push_back(
            menu_entry(TextSource::dynamic([k] { return velto_adblock::prefs::level_label(k); }))
                .checked([browser, level] { return site_level(browser) == level; })
                .action([browser, level] { velto_adblock::prefs::set_site_level(current_address(browser), level); }));
    }
    return entries;
}

namespace {

// Entries the page menu and the chrome menu share.
MenuEntry new_tab_entry(browser::Browser browser)
{
    return with_id(menu_entry(res::str::new_tab()).action([browser] { browser.new_tab(browser::Privacy::Normal); }),
                   ZUB_ELEMENT_ID("more_new_tab"));
}

MenuEntry private_tab_entry(browser::Browser browser)
{
    return with_id(
        menu_entry(res::str::new_private_tab()).action([browser] { browser.new_tab(browser::Privacy::Private); }),
        ZUB_ELEMENT_ID("more_private_tab"));
}

MenuEntry find_entry(browser::Browser browser)
{
    return with_id(
        menu_entry(res::str::find_on_page()).enabled([browser] { return has_page(browser); }).action([browser] {
            open_find(browser);
        }),
        ZUB_ELEMENT_ID("more_find"));
}

MenuEntry zoom_in_entry(browser::Browser browser)
{
    return with_id(menu_entry(res::str::zoom_in()).enabled([browser] { return has_page(browser); }).action([browser] {
        zoom(browser, 1);
    }),
                   ZUB_ELEMENT_ID("more_zoom_in"));
}

MenuEntry zoom_out_entry(browser::Browser browser)
{
    return with_id(menu_entry(res::str::zoom_out()).enabled([browser] { return has_page(browser); }).action([browser] {
        zoom(browser, -1);
    }),
                   ZUB_ELEMENT_ID("more_zoom_out"));
}

MenuEntry desktop_site_entry(browser::Browser browser)
{
    return with_id(menu_entry(TextSource::dynamic([browser] {
                       auto cur = browser.current();
                       bool desktop = cur && cur->desktop.get();
                       return (desktop ? res::str::request_mobile_site() : res::str::request_desktop_site()).format();
                   }))
                       .enabled([browser] { return has_page(browser); })
                       .action([browser] { toggle_desktop(browser); }),
                   ZUB_ELEMENT_ID("more_desktop_site"));
}

MenuEntry history_entry(browser::Browser browser)
{
    return with_id(
        menu_entry(res::str::history()).action([browser] { browser.library_pane.set(library::Pane::History); }),
        ZUB_ELEMENT_ID("more_history"));
}

MenuEntry settings_entry()
{
    return with_id(menu_entry(res::str::settings()).action([] { open_settings(); }), ZUB_ELEMENT_ID("more_settings"));
}

} // namespace

std::vector<MenuEntry> page_menu(browser::Browser browser)
{
    auto page = [browser] { return has_page(browser); };
    std::vector<MenuEntry> m;
    m.push_back(new_tab_entry(browser));
    m.push_back(private_tab_entry(browser));
    m.push_back(menu_separator());
    m.push_back(find_entry(browser));
    m.push_back(zoom_in_entry(browser));
    m.push_back(zoom_out_entry(browser));
    m.push_back(with_id(menu_entry(TextSource::dynamic([browser] {
                                       auto cur = browser.current();
                                       return res::str::actual_size_percent(cur ? cur->zoom.get() : 100).format();
                                   }))
                            .enabled(page)
                            .action([browser] { zoom(browser, 0); }),
                        ZUB_ELEMENT_ID("more_zoom_reset")));
    m.push_back(menu_separator());
    // Enabled with a page like the other page entries, so the toggle is reachable.
    m.push_back(desktop_site_entry(browser));
    m.push_back(sub_menu(res::str::blocking_this_site(), blocking_menu(browser)));
    m.push_back(with_id(menu_entry(res::str::hide_toolbar())
                            .enabled([browser] { return has_page(browser) && compact(); })
                            .action([browser] {
                                zub_core::anim::with_animation(zub_spec::AnimSpec { zub_spec::Curve { zub_spec::curve::EaseOut {} }, 220, 0 },
                                                               [&] { zub_reactive::batch([&] { browser.bars_hidden.set(true); }); });
                                zub_reactive::flush_sync();
                            }),
                        ZUB_ELEMENT_ID("more_hide_toolbar")));
    m.push_back(menu_separator());
    m.push_back(with_id(menu_entry(res::str::copy_link()).enabled(page).action([browser] {
        if (auto cur = browser.current_untracked())
            zub_part_clipboard::set_text(cur->url_untracked());
    }),
                        ZUB_ELEMENT_ID("more_copy_link")));
    m.push_back(history_entry(browser));
    m.push_back(menu_separator());
    m.push_back(settings_entry());
    return m;
}

std::vector<MenuEntry> chrome_menu(browser::Browser browser)
{
    auto page = [browser] { return has_page(browser); };
    std::vector<MenuEntry> m;
    m.push_back(with_id(menu_entry(res::str::forward())
                            .enabled([browser] {
                                auto cur = browser.current();
                                return cur && cur->can_go_forward();
                            })
                            .action([browser] {
                                if (auto cur = browser.current_untracked())
                                    cur->go_forward();
                            }),
                        ZUB_ELEMENT_ID("more_forward")));
    // Reloads only: stopping a load is the address field's business.
    m.push_back(with_id(menu_entry(res::str::reload()).enabled(page).action([browser] {
        auto cur = browser.current_untracked();
        if (cur && !zub_reactive::untrack([&] { return cur->loading(); }))
            cur->reload_or_stop();
    }),
                        ZUB_ELEMENT_ID("reload")));
    m.push_back(menu_separator());
    m.push_back(new_tab_entry(browser));
    m.push_back(private_tab_entry(browser));
    m.push_back(menu_separator());
    m.push_back(history_entry(browser));
    m.push_back(
        menu_entry(res::str::bookmarks()).action([browser] { browser.library_pane.set(library::Pane::Bookmarks); }));
    m.push_back(
        with_id(menu_entry(res::str::share()).enabled([browser] { return can_share(browser); }).action([browser] {
            share_current(browser);
        }),
                ZUB_ELEMENT_ID("share")));
    m.push_back(menu_separator());
    m.push_back(find_entry(browser));
    // A heading over the two zoom entries, never selectable.
    m.push_back(menu_entry(res::str::text_size()).enabled(false));
    m.push_back(zoom_in_entry(browser));
    m.push_back(zoom_out_entry(browser));
    m.push_back(menu_separator());
    m.push_back(sub_menu(res::str::blocking_this_site(), blocking_menu(browser)));
    m.push_back(desktop_site_entry(browser));
    m.push_back(menu_separator());
    m.push_back(settings_entry());
    return m;
}

} // namespace zubapp::chrome
