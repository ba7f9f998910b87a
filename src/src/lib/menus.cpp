#include <zubapp/menus.hpp>

#include <string>

#include <velto_model/address.hpp>
#include <velto_model/title.hpp>
#include <zub_reactive/memo.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/res.hpp>

#include <zub_core/element_id/element_id.hpp>

#include "lib/text.hpp"

namespace zubapp {

namespace {

using browser::Browser;
using browser::Tab;
using zub_pieces::menus::menu_entry;
using zub_pieces::menus::menu_separator;
using zub_pieces::menus::MenuEntry;
using zub_pieces::menus::sub_menu;
using zub_spec::MenuBarRole;
using zub_spec::Shortcut;

Shortcut key(std::string k, bool shift = false, bool option = false)
{
    Shortcut s = Shortcut::primary(std::move(k));
    s.shift = shift;
    s.option = option;
    return s;
}

// A key with no modifier, or with Alt alone: the further keys of Linux browsers.
Shortcut bare(std::string k)
{
    Shortcut s;
    s.key = std::move(k);
    return s;
}

Shortcut shifted(std::string k)
{
    Shortcut s = bare(std::move(k));
    s.shift = true;
    return s;
}

Shortcut alt(std::string k)
{
    Shortcut s = bare(std::move(k));
    s.option = true;
    return s;
}

// Tracked: the window has a current tab showing a page.
bool has_page(const Browser& browser)
{
    auto cur = browser.current();
    return cur && cur->has_page();
}

// What the entries show of the current tab. Read through one memo, it lets a
// switch between tabs in the same state leave the menu bar as it is.
struct Current {
    bool page = false;
    bool back = false;
    bool forward = false;
    bool loading = false;
    // Loading with the keys on the page: Escape stops it.
    bool stop_from_page = false;
    bool operator==(const Current&) const = default;
};
using Now = zub_reactive::Memo<Current>;

Now current_state(const Browser& browser)
{
    return Now::create([browser] {
        // A window going away leaves its menus with nothing current.
        if (!browser.tabs.selected.is_live())
            return Current {};
        auto cur = browser.current();
        if (!cur)
            return Current {};
        bool loading = cur->loading();
        // The page's focus is read only while loading: it comes and goes with
        // every switch, and changes nothing else the menus show.
        return Current { cur->has_page(), cur->can_go_back(), cur->can_go_forward(), loading,
                         loading && cur->page_keys.get() };
    });
}

// One operation on the current tab, read when the command runs; nothing without one.
template <class F>
auto on_current(Browser browser, F f)
{
    return [browser, f] {
        if (auto cur = browser.current_untracked())
            f(*cur);
    };
}

std::vector<MenuEntry> tabs_menu(const Browser& browser)
{
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::show_all_tabs()).shortcut(key("\\", true)).action([browser] { browser.show_overview(); }).id(ZUB_ELEMENT_ID("menu_show_tabs")));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::next_tab()).shortcut(key("]", true))
                    .also_shortcut(key("Tab"))
                    .also_shortcut(key("PageDown"))
                    .action([browser] { browser.select_next(false); }).id(ZUB_ELEMENT_ID("menu_next_tab")));
    m.push_back(menu_entry(res::str::previous_tab()).shortcut(key("[", true))
                    .also_shortcut(key("Tab", true))
                    .also_shortcut(key("PageUp"))
                    .action([browser] { browser.select_next(true); }).id(ZUB_ELEMENT_ID("menu_previous_tab")));
    m.push_back(menu_separator());
    for (std::size_t n = 1; n <= 9; ++n) {
        auto title = n < 9 ? res::str::tab_number(static_cast<std::int64_t>(n)) : res::str::last_tab();
        // Position 8 selects the last tab, however many there are.
        m.push_back(menu_entry(std::move(title)).shortcut(key(std::to_string(n))).action([browser, n] { browser.select_index(n - 1); }));
    }
    return m;
}

std::vector<MenuEntry> recently_closed(const Browser& browser)
{
    std::vector<MenuEntry> m;
    auto closed = browser.recently_closed();
    for (std::size_t i = 0; i < closed.size() && i < RECENTLY_CLOSED_SHOWN; ++i) {
        const auto& [title, address] = closed[i];
        std::string shown = text::is_blank(title)
            ? velto_model::address::display(address, velto_model::address::DisplayForm::Full)
            : velto_model::title::shown(title);
        m.push_back(menu_entry(std::move(shown)).action([browser, i] { browser.reopen_closed_at(i); }));
    }
    if (m.empty())
        m.push_back(menu_entry(res::str::no_closed_tabs()).enabled(false));
    return m;
}

std::vector<MenuEntry> file_menu(const Browser& browser, Now now)
{
    std::vector<MenuEntry> m;
    // A second browser window with tabs of its own (Ctrl+N).
    m.push_back(MenuEntry::standard(MenuBarRole::NewWindow));
    m.push_back(menu_entry(res::str::new_tab())
                    .shortcut(key("t"))
                    .action([browser] { browser.new_tab(browser::Privacy::Normal); })
                    .id(ZUB_ELEMENT_ID("menu_new_tab")));
    m.push_back(menu_entry(res::str::new_private_tab())
                    .shortcut(key("n", true))
                    .action([browser] { browser.new_tab(browser::Privacy::Private); })
                    .id(ZUB_ELEMENT_ID("menu_new_private_tab")));
    // The address field's editing is its focus. F6 goes back and forth
    // between the field and the page; the other keys only go to the field.
    auto field_or_page = [browser] {
        if (!browser.omnibox.editing.get_untracked())
            browser.omnibox.editing.set(true);
        else if (zub_reactive::untrack([&] { return has_page(browser); }))
            browser.omnibox.leave_for_page(browser);
    };
    // A field that has the focus already (a click, Shift+Tab) selects its
    // whole text again, so that what is typed next replaces it.
    auto to_field = [browser] {
        const browser::Omnibox& omnibox = browser.omnibox;
        if (!omnibox.editing.get_untracked())
            omnibox.editing.set(true);
        else
            omnibox.select(0, text::char_count(omnibox.text.get_untracked()));
    };
    m.push_back(menu_entry(res::str::open_location())
                    .shortcut(key("l"))
                    .also_shortcut(bare("F6"), field_or_page)
                    .also_shortcut(alt("d"))
                    .also_shortcut(key("k"))
                    .action(to_field)
                    .id(ZUB_ELEMENT_ID("menu_open_location")));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::close_tab())
                    .shortcut(key("w"))
                    .action([browser] {
                        if (auto id = browser.tabs.selected.get_untracked())
                            browser.close(*id);
                    })
                    .id(ZUB_ELEMENT_ID("menu_close_tab")));
    m.push_back(menu_entry(res::str::reopen_closed_tab())
                    .shortcut(key("t", true))
                    .enabled([browser] { return browser.has_closed(); })
                    .action([browser] { browser.reopen_closed(); })
                    .id(ZUB_ELEMENT_ID("menu_reopen_tab")));
    // Ctrl+W belongs to Close Tab: the window's Close takes Shift+Ctrl+W.
    m.push_back(MenuEntry::standard(MenuBarRole::Close).shortcut(key("w", true)));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::share())
                    .enabled([browser, now] {
                        // Sharing needs a page, and the platform's answer, which no switch changes.
                        return now.get().page && zub_reactive::untrack([&] { return chrome::can_share(browser); });
                    })
                    .action([browser] { chrome::share_current(browser); }));
    return m;
}

std::vector<MenuEntry> edit_menu(const Browser& browser, Now now)
{
    std::vector<MenuEntry> m;
    m.push_back(MenuEntry::standard(MenuBarRole::Undo));
    m.push_back(MenuEntry::standard(MenuBarRole::Redo));
    m.push_back(menu_separator());
    m.push_back(MenuEntry::standard(MenuBarRole::Cut));
    m.push_back(MenuEntry::standard(MenuBarRole::Copy));
    m.push_back(MenuEntry::standard(MenuBarRole::Paste));
    m.push_back(MenuEntry::standard(MenuBarRole::SelectAll));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::find_on_page())
                    .shortcut(key("f"))
                    .also_shortcut(
                        key("g"), [browser] { chrome::find_again(browser, chrome::FindStep::Next); },
                        [now] { return now.get().page; })
                    .also_shortcut(
                        key("g", true), [browser] { chrome::find_again(browser, chrome::FindStep::Previous); },
                        [now] { return now.get().page; })
                    .enabled([now] { return now.get().page; })
                    .action([browser] { chrome::open_find(browser); })
                    .id(ZUB_ELEMENT_ID("menu_find")));
    return m;
}

std::vector<MenuEntry> view_menu(const Browser& browser, Now now)
{
    auto page = [now] { return now.get().page; };
    std::vector<MenuEntry> m;
    // One operation of the tab, guarded so that Reload never stops a load and Stop never starts one.
    auto from_origin = on_current(browser, [](const Tab& tab) {
        if (!zub_reactive::untrack([&] { return tab.loading(); }))
            tab.reload_from_origin();
    });
    m.push_back(menu_entry(res::str::reload())
                    .shortcut(key("r"))
                    .also_shortcut(bare("F5"))
                    .also_shortcut(key("r", true), from_origin, page)
                    .also_shortcut(shifted("F5"), from_origin, page)
                    .enabled(page)
                    .action(on_current(browser,
                                       [](const Tab& tab) {
                                           if (!zub_reactive::untrack([&] { return tab.loading(); }))
                                               tab.reload_or_stop();
                                       }))
                    .id(ZUB_ELEMENT_ID("menu_reload")));
    auto stop = on_current(browser, [](const Tab& tab) {
        if (zub_reactive::untrack([&] { return tab.loading(); }))
            tab.reload_or_stop();
    });
    // Escape stops only from the page: elsewhere it stays the focused control's.
    auto stop_from_page = [now] { return now.get().stop_from_page; };
    m.push_back(menu_entry(res::str::stop_loading())
                    .shortcut(key("."))
                    .also_shortcut(bare("Escape"), stop, stop_from_page)
                    .enabled([now] { return now.get().loading; })
                    .action(stop));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::zoom_in())
                    .shortcut(key("+"))
                    .also_shortcut(key("="))
                    .also_shortcut(key("KeypadPlus"))
                    .enabled(page).action([browser] { chrome::zoom(browser, 1); }).id(ZUB_ELEMENT_ID("menu_zoom_in")));
    m.push_back(menu_entry(res::str::zoom_out()).shortcut(key("-")).enabled(page).action([browser] { chrome::zoom(browser, -1); }).id(ZUB_ELEMENT_ID("menu_zoom_out")));
    m.push_back(menu_entry(res::str::actual_size()).shortcut(key("0")).enabled(page).action([browser] { chrome::zoom(browser, 0); }).id(ZUB_ELEMENT_ID("menu_zoom_reset")));
    return m;
}

std::vector<MenuEntry> history_menu(const Browser& browser, Now now, std::vector<MenuEntry> closed)
{
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::back())
                    .shortcut(key("["))
                    .also_shortcut(alt("ArrowLeft"))
                    .enabled([now] { return now.get().back; })
                    .action(on_current(browser, [](const Tab& tab) { tab.go_back(); }))
                    .id(ZUB_ELEMENT_ID("menu_back")));
    m.push_back(menu_entry(res::str::forward())
                    .shortcut(key("]"))
                    .also_shortcut(alt("ArrowRight"))
                    .enabled([now] { return now.get().forward; })
                    .action(on_current(browser, [](const Tab& tab) { tab.go_forward(); }))
                    .id(ZUB_ELEMENT_ID("menu_forward")));
    m.push_back(menu_entry(res::str::home()).shortcut(key("h", true)).also_shortcut(alt("Home")).action([browser] { browser.go_home(); }).id(ZUB_ELEMENT_ID("menu_home")));
    m.push_back(menu_separator());
    m.push_back(sub_menu(res::str::recently_closed(), std::move(closed)));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::show_all_history())
                    .shortcut(key("y"))
                    .also_shortcut(key("h"))
                    .also_shortcut(key("y", true), [browser] { browser.library_pane.set(library::Pane::Downloads); })
                    .action([browser] { browser.library_pane.set(library::Pane::History); })
                    .id(ZUB_ELEMENT_ID("menu_history")));
    return m;
}

std::vector<MenuEntry> bookmarks_menu(const Browser& browser, Now now)
{
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::add_bookmark())
                    .shortcut(key("d"))
                    .enabled([now] { return now.get().page; })
                    .action([browser] { chrome::bookmark_current(browser); })
                    .id(ZUB_ELEMENT_ID("menu_add_bookmark")));
    m.push_back(menu_entry(res::str::show_bookmarks())
                    .shortcut(key("b", false, true))
                    .also_shortcut(key("o", true))
                    .action([browser] { browser.library_pane.set(library::Pane::Bookmarks); })
                    .id(ZUB_ELEMENT_ID("menu_bookmarks")));
    return m;
}

} // namespace

std::vector<MenuEntry> menus(browser::Browser browser)
{
    auto tabs = tabs_menu(browser);
    auto closed = recently_closed(browser);
    Now now = current_state(browser);
    std::vector<MenuEntry> bar;
    bar.push_back(sub_menu(res::str::menu_file(), file_menu(browser, now)));
    bar.push_back(sub_menu(res::str::menu_edit(), edit_menu(browser, now)));
    bar.push_back(sub_menu(res::str::menu_view(), view_menu(browser, now)));
    bar.push_back(sub_menu(res::str::menu_history(), history_menu(browser, now, std::move(closed))));
    bar.push_back(sub_menu(res::str::menu_bookmarks(), bookmarks_menu(browser, now)));
    bar.push_back(sub_menu(res::str::menu_tabs(), std::move(tabs)));
    return bar;
}

} // namespace zubapp
