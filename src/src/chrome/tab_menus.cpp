// The context menu of one tab (on its chip and its card) and the menu of the
// compact toolbar's tabs button. Their callers ask for the entries anew at
// every opening; actions read what they need when they run.

#include <zubapp/chrome.hpp>

#include <zubapp/res.hpp>

namespace zubapp::chrome {

using zub_pieces::menus::menu_entry;
using zub_pieces::menus::menu_separator;

std::vector<MenuEntry> tab_menu(browser::Browser browser, browser::TabKey id)
{
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::duplicate_tab()).action([browser, id] { browser.duplicate(id); }));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::close_tab()).action([browser, id] { browser.close(id); }));
    m.push_back(menu_entry(res::str::close_other_tabs()).action([browser, id] { browser.close_others(id); }));
    m.push_back(menu_entry(res::str::reopen_closed_tab()).enabled([browser] { return browser.has_closed(); }).action([browser] {
        browser.reopen_closed();
    }));
    return m;
}

std::vector<MenuEntry> tabs_menu(browser::Browser browser)
{
    std::vector<MenuEntry> m;
    m.push_back(menu_entry(res::str::new_tab()).action([browser] { browser.new_tab(browser::Privacy::Normal); }));
    m.push_back(
        menu_entry(res::str::new_private_tab()).action([browser] { browser.new_tab(browser::Privacy::Private); }));
    m.push_back(menu_separator());
    m.push_back(menu_entry(res::str::close_tab()).action([browser] {
        if (auto selected = browser.tabs.selected.get_untracked())
            browser.close(*selected);
    }));
    return m;
}

} // namespace zubapp::chrome
