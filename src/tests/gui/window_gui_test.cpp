// The browser's main window as a new user meets it, started from the
// browser's entry on pages of a loopback server: its size, title, menu bar
// and toolbar row, the keyboard shortcuts of its menus typed as real keys,
// the find bar, focus and failed loads, and the lock of the address field
// on a secure page only.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_toolkit_gtk/testing/accessible.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/testing/browser.hpp>
#include <zubapp/testing/widgets.hpp>

namespace {

using namespace std::chrono_literals;
using namespace browser_gui;

// ---- In the browser process

// The tooltips of the visible buttons in the window, in widget order.
void tooltips(GtkWidget* w, std::vector<std::string>& out)
{
    if (GTK_IS_BUTTON(w) && gtk_widget_get_visible(w)) {
        if (const char* tip = gtk_widget_get_tooltip_text(w))
            out.emplace_back(tip);
    }
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        tooltips(c, out);
}

GtkWidget* button_with_tooltip(const std::string& tip)
{
    return find_widget([&](GtkWidget* w) {
        const char* t = GTK_IS_BUTTON(w) ? gtk_widget_get_tooltip_text(w) : nullptr;
        return t && tip == t;
    });
}

GtkWidget* popover_of(GtkWidget* button)
{
    for (GtkWidget* c = gtk_widget_get_first_child(button); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_POPOVER_MENU(c))
            return c;
    return nullptr;
}

void scenario_window()
{
    await_page("Page A", "the start address loads");
    // The content, below the menu bar, gets the window's size once the bar is laid out.
    auto content = [] {
        GtkWidget* overlay = gtk_window_get_child(main_window());
        return GTK_IS_OVERLAY(overlay) ? gtk_overlay_get_child(GTK_OVERLAY(overlay)) : nullptr;
    };
    check(pump_until([&] {
              GtkWidget* root = content();
              return root && gtk_widget_get_width(root) == 1280 && gtk_widget_get_height(root) == 840;
          }),
          "the content is 1280 × 840");
    if (GtkWidget* root = content())
        note("content " + std::to_string(gtk_widget_get_width(root)) + " × " + std::to_string(gtk_widget_get_height(root)));
    GtkWindow* window = main_window();
    note(std::string("title ") + (gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
    int min_w = 0, min_h = 0;
    if (GtkWidget* root = content())
        gtk_widget_get_size_request(root, &min_w, &min_h);
    note("minimum " + std::to_string(min_w) + " × " + std::to_string(min_h));
    check(gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window)), "the window shows the menu bar");
    note("menu bar " + joined(menu_labels({})));
    // The bar's menus come a moment after the window's first frames.
    pump_until([] { return !menu_labels({ "File" }).empty(); });
    note("file " + joined(menu_labels({ "File" })));
    std::vector<std::string> row;
    tooltips(GTK_WIDGET(window), row);
    note("buttons " + joined(row));
    save_screen("browser-window", PAGE_SHOWN);

    // More opens the page menu under the button.
    GtkWidget* more = button_with_tooltip("More");
    check(more && zub_toolkit_gtk::testing::click(more, 10, 10), "More can be clicked");
    std::vector<std::string> menu;
    check(pump_until([&] {
              GtkWidget* popover = more ? popover_of(more) : nullptr;
              if (!popover || !gtk_widget_get_mapped(popover))
                  return false;
              menu = labels_of(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)));
              return true;
          }),
          "More opens its menu");
    note("more " + joined(menu));
    save_screen("browser-more-menu");
    zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Escape });
    pump_for(200ms);
}

void scenario_shortcuts()
{
    await_page("Page A", "the start address loads");
    Browser browser = *running_browser();
    auto tabs = [&] { return browser.tabs.ids().size(); };
    auto current = [&] { return browser.current_untracked().value(); };
    auto first = browser.tabs.selected.get_untracked();

    // Ctrl+T: a new tab, selected, editing its address.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_t },
                    [&] { return tabs() == 2 && browser.tabs.selected.get_untracked() != first && browser.omnibox.editing.get_untracked(); }),
          "Ctrl+T opens and selects a new tab with the address field focused");
    check(pump_until([] { return holds_focus(named("address")); }), "the address field holds the keyboard focus");
    browser.omnibox.end_editing(browser);
    browser.load_in_current(env("VELTO_TEST_PAGE_B"), true);
    await_page("Page B", "the second page loads in the new tab");
    // With two tabs the page still takes the window below the toolbar.
    WebKitWebView* view = shown_web_view();
    check(view && gtk_widget_get_height(GTK_WIDGET(view)) > 700,
          "the page fills the window: " + std::to_string(view ? gtk_widget_get_height(GTK_WIDGET(view)) : 0) + " high");

    // Ctrl+W closes it; History ▸ Recently Closed lists it; Shift+Ctrl+T reopens it.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_w }, [&] { return tabs() == 1; }), "Ctrl+W closes the tab");
    check(pump_until([] { return !menu_labels({ "History", "Recently Closed" }).empty(); }), "Recently Closed has entries");
    note("closed " + joined(menu_labels({ "History", "Recently Closed" })));
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_t },
                    [&] { return tabs() == 2 && current().url_untracked() == env("VELTO_TEST_PAGE_B"); }),
          "Shift+Ctrl+T reopens the closed tab");
    check(pump_until([] { return menu_labels({ "History", "Recently Closed" }) == std::vector<std::string> { "No Recently Closed Tabs" }; }),
          "Recently Closed is empty again: " + joined(menu_labels({ "History", "Recently Closed" })));
    // The reopened tab shows the closed tab's title at once; its page is there
    // once the page itself answers. What the browser does after a load (the
    // site's zoom, the icon, closing the find bar) ends before the thumbnail
    // it takes last.
    Tab tab = current();
    auto served = [&] { return page_value(tab, "document.getElementById('n').textContent"); };
    std::string before;
    check(pump_until([&] { return !tab.progress.get_untracked().loading && (before = served()) != "‹error›"; }, 60s),
          "the reopened tab loads its page again");
    check(pump_until([&] { return tab.thumbnail.get_untracked().has_value(); }, 20s), "the reopened page gets its thumbnail");

    // Ctrl+L focuses the address.
    browser.omnibox.end_editing(browser);
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }),
          "Ctrl+L focuses the address field");
    browser.omnibox.end_editing(browser);

    // Ctrl+R loads the page again from the server, which counts its loads.
    // Loading changes only the states of the menus' entries (Stop), so the
    // menu bar keeps its model.
    GApplication* app = g_application_get_default();
    GMenuModel* menu_bar = G_MENU_MODEL(g_object_ref(gtk_application_get_menubar(GTK_APPLICATION(app))));
    auto thumbnail = tab.thumbnail.get_untracked();
    std::string after;
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_r },
                    [&] {
                        if (tab.progress.get_untracked().loading)
                            return false;
                        after = served();
                        return after != before && after != "‹error›";
                    }),
          "Ctrl+R reloads the page");
    note("loads " + before + " then " + after);
    check(pump_until(
              [&] {
                  auto now = tab.thumbnail.get_untracked();
                  return now && (!thumbnail || now->bytes != thumbnail->bytes);
              },
              20s),
          "the reloaded page gets its thumbnail");
    check(gtk_application_get_menubar(GTK_APPLICATION(app)) == menu_bar, "a page load keeps the menu bar's model");
    g_object_unref(menu_bar);

    // Ctrl+plus, Ctrl+minus and Ctrl+0 step the zoom of the tab and of its page.
    auto zoom = [&] { return tab.zoom.get_untracked(); };
    auto page_zoom = [&] {
        WebKitWebView* view = shown_web_view();
        return view ? static_cast<int>(webkit_web_view_get_zoom_level(view) * 100 + 0.5) : -1;
    };
    auto zoomed = [&](int want) { return zoom() == want && page_zoom() == want; };
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_equal }, [&] { return zoomed(115); }), "Ctrl+plus zooms to 115");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_equal }, [&] { return zoomed(125); }), "and again to 125");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_minus }, [&] { return zoomed(115); }), "Ctrl+minus zooms back to 115");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_0 }, [&] { return zoomed(100); }), "Ctrl+0 is the actual size");
    for (int i = 0; i < 6; ++i)
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_minus });
    check(pump_until([&] { return zoomed(50); }), "the lowest step holds at 50");
    for (int i = 0; i < 14; ++i)
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_equal });
    check(pump_until([&] { return zoomed(300); }), "the highest step holds at 300");
    note("zoom " + std::to_string(zoom()) + " page " + std::to_string(page_zoom()));
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_0 }, [&] { return zoomed(100); }), "Ctrl+0 again");

    // Ctrl+F opens the find bar with its field focused; typing searches the page.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_f }, [&] { return named("find_bar") && holds_focus(named("find_field")); }),
          "Ctrl+F opens the find bar with its field focused");
    check(keys_then({ GDK_KEY_a }, [&] { return tab.find_query.get_untracked() == "a"; }), "the field takes the typed a");
    check(keys_then({ GDK_KEY_b }, [&] { return label_of(named("find_count")) == "1 of 2"; }), "\"ab\" is found twice");
    note("find " + text_of(named("find_field")) + ": " + label_of(named("find_count")));
    save_screen("browser-find-bar", PAGE_SHOWN);
    check(keys_then({ GDK_KEY_Escape }, [&] { return named("find_bar") == nullptr; }), "Escape closes the find bar");
}

void scenario_lock()
{
    Browser browser = *running_browser();
    await_page("Page A", "the plain page loads");
    pump_for(300ms);
    note("plain address " + text_of(named("address")));
    check(named("address_lock") == nullptr, "a plain http page shows no lock");
    save_screen("browser-plain-page", PAGE_SHOWN);

    // A page over https whose certificate the browser does not know yet: the
    // user is warned and chooses to visit it.
    browser.load_in_current(env("VELTO_TEST_SECURE_PAGE"), true);
    GtkWidget* anyway = nullptr;
    check(pump_until([&] { return (anyway = button_titled("Visit Website Anyway")) != nullptr; }, 60s),
          "the unknown certificate shows the error page with Visit Website Anyway");
    check(named("address_lock") == nullptr, "the error page shows no lock");
    if (!anyway)
        return;
    g_signal_emit_by_name(anyway, "clicked");
    GtkWidget* dialog = nullptr;
    check(pump_until([&] { return (dialog = find_widget([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); })) != nullptr; }, 20s),
          "the browser asks before it visits");
    GtkWidget* visit = dialog ? button_titled("Visit Website Anyway", dialog) : nullptr;
    check(visit != nullptr, "the question offers to visit");
    if (!visit)
        return;
    g_signal_emit_by_name(visit, "clicked");
    await_page("Secure Page", "the secure page loads once the user chose to visit it");
    auto tab = browser.current_untracked();
    check(pump_until([&] { return tab && !tab->loading(); }), "the secure page finishes loading");
    check(tab && !tab->page.get_untracked().trusted,
          "the engine reports a certificate the user let through as not trusted");
    check(named("address_lock") == nullptr, "a certificate the user let through earns no lock");
    save_screen("browser-accepted-certificate", PAGE_SHOWN);
    // A certificate the system trusts is one no test server has: the page
    // state the engine reports for one stands in for it.
    if (tab)
        tab->page.update([](zubapp::browser::PageState& state) { state.trusted = true; });
    GtkWidget* lock = nullptr;
    check(pump_until([&] { return (lock = named("address_lock")) != nullptr; }), "a trusted page shows the lock");
    note("secure address " + text_of(named("address")));
    if (lock) {
        auto label = zub_toolkit_gtk::testing::accessible_label(lock);
        check(label == "Secure connection",
              "the lock is labelled for assistive technology: " + label.value_or("‹none›"));
    }
    save_screen("browser-secure-page", PAGE_SHOWN);

    // Editing puts the search icon in the lock's place.
    browser.omnibox.editing.set(true);
    check(pump_until([&] { return browser.omnibox.editing.get_untracked() && named("address_lock") == nullptr; }),
          "while the address is edited the lock gives way");
}

// Types the text as fast as the X server takes it, nothing handled in between.
bool type_burst(const std::string& text) { return type_text(text); }

// Bursts of typing right after the field was asked for: by Ctrl+T, Ctrl+L
// and a click. Every burst must arrive whole and in order, and no inline
// completion may rewrite what was typed after it was asked for.
void scenario_burst()
{
    await_page("Page A", "the start address loads");
    Browser browser = *running_browser();
    // The visited address completes inline while the bursts type it.
    std::string host = env("VELTO_TEST_HOST");
    int exact = 0;
    int shown = 0;
    const int bursts = 150;
    for (int i = 0; i < bursts; ++i) {
        std::string text = host + "/burst" + std::to_string(i % 7);
        int way = i % 3;
        if (way == 0) {
            zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_t });
        } else if (way == 1) {
            zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Control_L, GDK_KEY_l });
        } else {
            // A new tab whose field the user clicks into, the focus elsewhere.
            browser.new_tab(zubapp::browser::Privacy::Normal);
            browser.omnibox.end_editing(browser);
            pump_until([&] { return !holds_focus(named("address")); }, 2s);
            GtkWidget* field = named("address");
            if (!field || !zub_toolkit_gtk::testing::click(field, 40, gtk_widget_get_height(field) / 2.0)) {
                check(false, "burst " + std::to_string(i) + ": the field cannot be clicked");
                continue;
            }
        }
        if (!type_burst(text)) {
            check(false, "burst " + std::to_string(i) + ": the keys cannot be typed");
            continue;
        }
        // What the field holds once every key was handled and the completions settled.
        std::string typed;
        bool whole = pump_until(
            [&] {
                typed = browser.omnibox.typed.get_untracked();
                return typed == text && text_of(named("address")).starts_with(text);
            },
            8s);
        pump_for(150ms);
        typed = browser.omnibox.typed.get_untracked();
        std::string field = text_of(named("address"));
        if (whole && typed == text && field.starts_with(text) && holds_focus(named("address")))
            ++exact;
        else if (shown++ < 10)
            note("burst " + std::to_string(i) + " way " + std::to_string(way) + " typed \"" + typed + "\" field \"" + field + "\""
                 + (whole ? "" : " late") + (holds_focus(named("address")) ? "" : " unfocused"));
        browser.omnibox.end_editing(browser);
        if (way != 1 && browser.tabs.ids().size() > 1)
            browser.close_current();
        pump_for(20ms);
    }
    note("burst exact " + std::to_string(exact) + " of " + std::to_string(bursts));
}

// A window without a page takes typing at once; Enter gives the page the keyboard focus.
void scenario_focus()
{
    Browser browser = *running_browser();
    check(pump_until([&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }, 20s),
          "a window opening on the start page has its address field focused");
    save_screen("browser-start-focused");
    std::string text = env("VELTO_TEST_HOST") + "/a.html";
    check(type_burst(text), "the address can be typed");
    check(pump_until([&] { return browser.omnibox.typed.get_untracked() == text; }), "typing at once reaches the field: " + browser.omnibox.typed.get_untracked());
    zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return });
    await_page("Page A", "Enter loads the page");
    check(pump_until([] { return holds_focus(GTK_WIDGET(shown_web_view())); }, 10s), "the page has the keyboard focus");
    save_screen("browser-page-focused", PAGE_SHOWN);
    // Keys now go to the page: a space scrolls it, the field stays at rest.
    check(!browser.omnibox.editing.get_untracked(), "the address field is at rest");
    note("focus on the page");
}

// Addresses typed into the field whose loads fail: a port nobody listens on,
// and one the engine refuses by itself. Each shows the error page under the
// typed address, in the field, the chip, the window title and the session.
void scenario_failed_load()
{
    await_page("Page A", "the first page loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    // A second tab, so that the strip shows the failed tab's chip.
    browser.open(env("VELTO_START_URL"), zubapp::browser::Selection::Behind, zubapp::browser::Privacy::Normal,
                 std::nullopt);
    const std::pair<const char*, std::string> cases[]
        = { { "refused", env("VELTO_TEST_REFUSED") }, { "restricted", "127.0.0.1:6000/x" } };
    for (const auto& [name, typed] : cases) {
        std::string what = std::string(name) + " ";
        check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l },
                        [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }),
              what + "Ctrl+L focuses the address field");
        check(type_burst(typed) && pump_until([&] { return browser.omnibox.typed.get_untracked() == typed; }),
              what + "the address is typed");
        zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return });
        std::string id = std::to_string(tab.id);
        check(pump_until([&] { return tab.error.get_untracked().has_value() && named("error_page:" + id) != nullptr; },
                         30s),
              what + "the error page shows");
        pump_for(500ms);
        note(what + "field " + text_of(named("address")));
        std::string chip;
        if (GtkWidget* w = named("tab:" + id))
            for (GtkWidget* l = w; (l = find_widget(
                                        [&](GtkWidget* c) {
                                            return GTK_IS_LABEL(c) && c != l
                                                && chip.find(gtk_label_get_text(GTK_LABEL(c))) == std::string::npos;
                                        },
                                        w));)
                chip += std::string(chip.empty() ? "" : " ") + gtk_label_get_text(GTK_LABEL(l));
        note(what + "chip " + chip);
        GtkWindow* window = main_window();
        note(what + "title " + std::string(window && gtk_window_get_title(window) ? gtk_window_get_title(window) : ""));
        note(what + "error title " + label_of(named("error_title:" + id)));
        auto session = zub_reactive::untrack([&] { return browser.session(); });
        std::string saved = "‹none›";
        if (!session.tabs.empty())
            saved = session.tabs.front().url + " | " + session.tabs.front().title;
        note(what + "session " + saved);
        save_screen(std::string("browser-failed-load-") + name);
        browser.omnibox.end_editing(browser);
    }
}

// Addresses on ports the engine refuses to connect to: the start address,
// then each one typed into the field. Each fails as a load the tab shows,
// its address kept in the field.
void scenario_restricted_port()
{
    // What the browser says of each failed load, in order.
    static std::mutex said_lock;
    static std::vector<std::string> said;
    static auto* failures = new zub_base::log::Observer([](const zub_base::log::Record& r) {
        if (r.message.starts_with("load failed")) {
            std::lock_guard lock(said_lock);
            said.emplace_back(r.message);
        }
    });
    static_cast<void>(failures);
    Browser browser = *running_browser();
    std::vector<std::string> addresses { env("VELTO_START_URL") };
    for (std::string typed = env("VELTO_TEST_TYPED"); !typed.empty();) {
        auto space = typed.find(' ');
        addresses.push_back(typed.substr(0, space));
        typed = space == std::string::npos ? "" : typed.substr(space + 1);
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        std::string what = address + " ";
        if (i > 0) {
            check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l },
                            [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }),
                  what + "Ctrl+L focuses the address field");
            check(type_burst(address) && pump_until([&] { return browser.omnibox.typed.get_untracked() == address; }),
                  what + "the address is typed");
            zub_toolkit_gtk::testing::press_keys({ GDK_KEY_Return });
        }
        auto tab = browser.current_untracked();
        std::string port = address.substr(address.rfind(':') + 1);
        port = ":" + port.substr(0, port.find('/')) + "/";
        bool failed = tab
            && pump_until(
                          [&] {
                              auto error = tab->error.get_untracked();
                              return error && error->url.find(port) != std::string::npos
                                  && named("error_page:" + std::to_string(tab->id));
                          },
                          20s);
        check(failed, what + "the error page shows");
        if (!failed)
            continue;
        pump_for(300ms);
        browser.omnibox.end_editing(browser);
        std::string id = std::to_string(tab->id);
        note(what + "field " + text_of(named("address")));
        note(what + "error title " + label_of(named("error_title:" + id)));
        note(what + "error message " + label_of(named("error_message:" + id)));
        {
            std::lock_guard lock(said_lock);
            note(what + "said " + (said.size() > i ? said[i] : "nothing") + " of " + std::to_string(said.size()));
        }
        save_screen("browser-restricted-port-" + std::to_string(i));
    }
}

// What GTK logs as critical while a scenario runs. A focus search that
// never ends logs without end too: past a bound the browser stops and says so.
std::atomic<int> gtk_criticals { 0 };

void count_critical(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer)
{
    int n = ++gtk_criticals;
    if (n <= 3)
        note(std::string("critical ") + (domain ? domain : "") + ": " + (message ? message : ""));
    if (n > 1000) {
        check(false, "GTK logs criticals without end");
        std::_Exit(3);
    }
}

// Where the keyboard focus is, as a person would name it.
std::string focus_name(const Tab& tab)
{
    GtkWindow* window = main_window();
    GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
    if (!focus)
        return "nothing";
    if (holds_focus(named("address")))
        return "address";
    if (WebKitWebView* view = shown_web_view();
        view && (focus == GTK_WIDGET(view) || gtk_widget_is_ancestor(focus, GTK_WIDGET(view)))) {
        std::string element = page_value(
            tab, "document.activeElement ? (document.activeElement.id || document.activeElement.tagName) : ''");
        std::erase(element, '"');
        return "page " + element;
    }
    for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
        if (const char* tip = gtk_widget_get_tooltip_text(w))
            return std::string("button ") + tip;
    return G_OBJECT_TYPE_NAME(focus);
}

// Tab and Shift+Tab move the focus through the window, from the toolbar
// towards the loaded page and back, and the window keeps answering.
void scenario_tab_round()
{
    await_page("Fields", "the page with fields loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_critical,
                      nullptr);
    g_log_set_handler("Gdk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_critical,
                      nullptr);
    std::vector<std::string> forward;
    auto step = [&](std::initializer_list<unsigned long> keys, std::vector<std::string>& seen) {
        std::string before = focus_name(tab);
        check(zub_toolkit_gtk::testing::press_keys(keys), "the key is pressed");
        // The focus settles: the page reports its own element once it holds it.
        pump_until([&] { return focus_name(tab) != before; }, 3s);
        pump_for(100ms);
        seen.push_back(focus_name(tab));
    };
    // From the window as it opened, as a person starts.
    std::vector<std::string> first;
    for (int i = 0; i < 4; ++i)
        step({ GDK_KEY_Tab }, first);
    note("first " + joined(first));
    // The field's clear button comes with the editing; keys go on once it has its place on screen.
    auto editing = [] {
        GtkWidget* clear = named("address_clear");
        return holds_focus(named("address")) && clear && gtk_widget_get_width(clear) > 0;
    };
    // The way the user took then: Ctrl+L, then Tab into the page and on.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, editing), "Ctrl+L focuses the address field");
    for (int i = 0; i < 14; ++i)
        step({ GDK_KEY_Tab }, forward);
    note("forward " + joined(forward));
    // Back from the address field: through the toolbar, round into the page's last field.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_l }, editing), "Ctrl+L focuses the address field again");
    std::vector<std::string> backward;
    for (int i = 0; i < 14; ++i)
        step({ GDK_KEY_Shift_L, GDK_KEY_Tab }, backward);
    note("backward " + joined(backward));
    save_screen("browser-tab-round");
    check(gtk_criticals.load() == 0, "GTK logs no critical while the focus moves");
    // The window still answers keys after the round.
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_t }, [&] { return browser.tabs.ids().size() == 2; }),
          "Ctrl+T opens a tab after the round");
    note("criticals " + std::to_string(gtk_criticals.load()));
}

// The further keys of Linux browsers drive the same commands as the menus' own.
void scenario_linux_keys()
{
    await_page("Page B", "the counting page loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    auto served = [&] { return page_value(tab, "document.getElementById('n').textContent"); };
    auto zoom = [&] { return tab.zoom.get_untracked(); };
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_equal }, [&] { return zoom() == 115; }), "Ctrl+= zooms in without Shift");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_KP_Add }, [&] { return zoom() == 125; }), "Ctrl and the keypad plus zoom in");
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_0 }, [&] { return zoom() == 100; }), "Ctrl+0 the actual size");
    std::string before;
    check(pump_until([&] { return (before = served()) != "‹error›"; }), "the page counts its loads");
    std::string after;
    check(keys_then({ GDK_KEY_F5 },
                    [&] { return !tab.progress.get_untracked().loading && (after = served()) != before && after != "‹error›"; }),
          "F5 reloads the page");
    note("reload " + before + " then " + after);

    browser.load_in_current(env("VELTO_TEST_PAGE_A"), true);
    await_page("Page A", "a second page in the tab");
    check(keys_then({ GDK_KEY_Alt_L, GDK_KEY_Left }, [&] { return tab.title.get_untracked() == "Page B" && !tab.progress.get_untracked().loading; }),
          "Alt+Left goes back");
    check(keys_then({ GDK_KEY_Alt_L, GDK_KEY_Right }, [&] { return tab.title.get_untracked() == "Page A" && !tab.progress.get_untracked().loading; }),
          "Alt+Right goes forward");

    for (auto keys : { std::vector<unsigned long> { GDK_KEY_F6 }, std::vector<unsigned long> { GDK_KEY_Alt_L, GDK_KEY_d } }) {
        browser.omnibox.end_editing(browser);
        pump_for(100ms);
        bool sent = keys.size() == 1 ? zub_toolkit_gtk::testing::press_keys({ keys[0] }) : zub_toolkit_gtk::testing::press_keys({ keys[0], keys[1] });
        check(sent && pump_until([&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }, 10s),
              std::string(keys.size() == 1 ? "F6" : "Alt+D") + " focuses the address field");
    }
    browser.omnibox.end_editing(browser);

    browser.open(env("VELTO_TEST_PAGE_A"),
            zubapp::browser::Selection::Selected, zubapp::browser::Privacy::Normal, std::nullopt);
    pump_for(300ms);
    auto ids = browser.tabs.ids();
    check(ids.size() == 2, "two tabs");
    auto selected = [&] { return browser.tabs.selected.get_untracked().value_or(0); };
    struct Step {
        std::vector<unsigned long> keys;
        std::size_t index;
        const char* what;
    };
    const Step steps[] = {
        { { GDK_KEY_Control_L, GDK_KEY_Tab }, 0, "Ctrl+Tab selects the next tab, round to the first" },
        { { GDK_KEY_Control_L, GDK_KEY_Page_Down }, 1, "Ctrl+Page Down selects the next tab" },
        { { GDK_KEY_Control_L, GDK_KEY_Page_Up }, 0, "Ctrl+Page Up selects the previous tab" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_Tab }, 1, "Ctrl+Shift+Tab selects the previous tab, round to the last" },
    };
    for (const Step& step : steps) {
        bool sent = step.keys.size() == 2 ? zub_toolkit_gtk::testing::press_keys({ step.keys[0], step.keys[1] })
                                          : zub_toolkit_gtk::testing::press_keys({ step.keys[0], step.keys[1], step.keys[2] });
        check(sent && ids.size() == 2 && pump_until([&] { return selected() == ids[step.index]; }, 10s), step.what);
    }
    // The Tabs menu's own keys, as a US keyboard sends them with Shift held.
    const Step shifted[] = {
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_bracketright }, 0, "Shift+Ctrl+] selects the next tab" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_bracketleft }, 1, "Shift+Ctrl+[ selects the previous tab" },
    };
    for (const Step& step : shifted) {
        bool sent = zub_toolkit_gtk::testing::press_keys({ step.keys[0], step.keys[1], step.keys[2] });
        check(sent && pump_until([&] { return selected() == ids[step.index]; }, 10s), step.what);
    }
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_backslash },
                    [&] { return browser.overview.get_untracked(); }),
          "Shift+Ctrl+\\ shows all tabs");
    browser.overview.set(false);
    pump_for(300ms);
    // The library's panes and the address field, by the keys of Linux browsers.
    using zubapp::library::Pane;
    struct PaneStep {
        std::vector<unsigned long> keys;
        Pane::Value pane;
        const char* what;
    };
    const PaneStep panes[] = {
        { { GDK_KEY_Control_L, GDK_KEY_h }, Pane::History, "Ctrl+H shows the history" },
        { { GDK_KEY_Control_L, GDK_KEY_Shift_L, GDK_KEY_o }, Pane::Bookmarks, "Shift+Ctrl+O shows the bookmarks" },
    };
    for (const PaneStep& step : panes) {
        browser.library_pane.set(std::nullopt);
        pump_for(200ms);
        bool sent = step.keys.size() == 2
            ? zub_toolkit_gtk::testing::press_keys({ step.keys[0], step.keys[1] })
            : zub_toolkit_gtk::testing::press_keys({ step.keys[0], step.keys[1], step.keys[2] });
        check(sent && pump_until([&] { return browser.library_pane.get_untracked() == Pane(step.pane); }, 10s),
              step.what);
    }
    browser.library_pane.set(std::nullopt);
    pump_for(200ms);
    browser.omnibox.end_editing(browser);
    check(keys_then({ GDK_KEY_Control_L, GDK_KEY_k },
                    [&] { return browser.omnibox.editing.get_untracked() && holds_focus(named("address")); }),
          "Ctrl+K focuses the address field for a search");
    browser.omnibox.end_editing(browser);
    Tab last = browser.current_untracked().value();
    check(keys_then({ GDK_KEY_Alt_L, GDK_KEY_Home }, [&] { return last.start_page.get_untracked(); }), "Alt+Home goes home, the start page");
    note("keys done");
}

// Request Desktop Website loads the page again under the desktop identity, and back.
void scenario_desktop()
{
    await_page("Agent", "the page showing the identity it was asked with loads");
    Browser browser = *running_browser();
    Tab tab = browser.current_untracked().value();
    auto agent = [&] { return page_value(tab, "document.getElementById('ua').textContent"); };
    note("agent " + agent());
    // The page menu's entry, as More shows it.
    auto toggle = [&] {
        for (auto& entry : zub_reactive::untrack([&] { return zubapp::chrome::page_menu(browser); }))
            if (entry.m_id == "more_desktop_site")
                entry.m_action();
    };
    toggle();
    std::string desktop;
    check(pump_until([&] { return (desktop = agent()).find("Macintosh") != std::string::npos; }, 30s),
          "Request Desktop Website loads the page again with the desktop identity: " + desktop);
    note("desktop " + desktop);
    toggle();
    std::string back;
    check(pump_until([&] { return (back = agent()) != desktop && back != "‹error›" && back.find("Macintosh") == std::string::npos; }, 30s),
          "Request Mobile Website goes back to the first identity: " + back);
    note("back " + back);
}

const bool registered = add_scenarios({
    { "desktop", scenario_desktop },
    { "burst", scenario_burst },
    { "focus", scenario_focus },
    { "linux-keys", scenario_linux_keys },
    { "window", scenario_window },
    { "shortcuts", scenario_shortcuts },
    { "lock", scenario_lock },
    { "tab-round", scenario_tab_round },
    { "failed-load", scenario_failed_load },
    { "restricted-port", scenario_restricted_port },
});

// ---- In the test

// Page B, showing how often it was loaded in its paragraph "n", never from a cache.
Served counting_page(int loads, const std::string& style, const std::string& before)
{
    return Served { 200,
                    "text/html",
                    "<html><head><title>Page B</title></head><body style='" + style + "'>" + before + "<p id=n>"
                        + std::to_string(loads) + "</p></body></html>",
                    { { "Cache-Control", "no-store" } } };
}

TEST(BrowserWindow, HasItsSizeTitleMenuBarAndToolbarRow)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("window");
    auto run = launch("window", profile, { { "VELTO_START_URL", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE content "), "1280 × 840");
    EXPECT_EQ(run.line_after("NOTE title "), "Page A \u2014 Velto") << "the selected tab's title, then the application's";
    EXPECT_EQ(run.line_after("NOTE minimum "), "360 × 420");
    EXPECT_TRUE(run.line_after("NOTE menu bar ").starts_with("Velto | File | Edit | View | History | Bookmarks | Tabs"))
        << run.line_after("NOTE menu bar ");
    EXPECT_EQ(run.line_after("NOTE file "), "New Window | New Tab | New Private Tab | Open Location… | Close Tab | Reopen Closed Tab | Close | Share");
    // The toolbar's buttons among the window's, leading to trailing (the
    // capsule's reload button lies between Home and Add Bookmark).
    std::string buttons = run.line_after("NOTE buttons ");
    std::vector<std::string> row;
    const std::vector<std::string> expected { "Back", "Forward", "Home", "Add Bookmark", "Share", "Bookmarks and History", "New Tab", "Show All Tabs",
                                              "More" };
    for (std::size_t at = 0; at <= buttons.size();) {
        auto end = std::min(buttons.find(" | ", at), buttons.size());
        std::string tip = buttons.substr(at, end - at);
        if (std::find(expected.begin(), expected.end(), tip) != expected.end())
            row.push_back(tip);
        at = end + 3;
    }
    EXPECT_EQ(row, expected) << buttons;
    EXPECT_EQ(run.line_after("NOTE more "),
              "New Tab | New Private Tab | Find on Page… | Zoom In | Zoom Out | Actual Size (100%) | Request Desktop Website | "
              "Blocking on This Site | Hide Toolbar | Copy Link | History | Settings");
}

TEST(BrowserWindow, MenuShortcutsDriveTheTabsThePageAndTheFindBar)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    int loads = 0;
    server.route("/b.html", [&loads](const std::string&, SoupServerMessage*) {
        return counting_page(++loads, "background:#fdf2d0;font:20px sans-serif", "<p>xAbyaB</p>");
    });
    auto profile = fresh_profile("shortcuts");
    auto run = launch("shortcuts", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_PAGE_B", server.url("/b.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE closed "), "Page B") << "the closed tab, by its title";
    EXPECT_EQ(run.line_after("NOTE zoom "), "300 page 300");
    EXPECT_EQ(run.line_after("NOTE find "), "ab: 1 of 2");
    EXPECT_GE(loads, 3) << "loaded, reopened and reloaded: " << run.text();
}

TEST(BrowserWindow, EveryKeyOfABurstReachesTheAddressFieldInOrderUnderLoad)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    // The machine is busy while the browser takes the keys.
    std::atomic<bool> busy { true };
    std::vector<std::thread> load;
    for (int i = 0; i < 4; ++i)
        load.emplace_back([&busy] {
            volatile std::uint64_t spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    auto profile = fresh_profile("burst");
    auto run = launch(
        "burst", profile,
        { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_HOST", host_of(server.url("/a.html")) } });
    busy = false;
    for (auto& t : load)
        t.join();
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE burst exact "), "150 of 150") << run.text();
}

TEST(BrowserWindow, AWindowWithoutAPageTakesTypingAndEnterHandsThePageTheFocus)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    auto profile = fresh_profile("focus");
    auto run = launch("focus", profile, { { "VELTO_TEST_HOST", host_of(server.url("/a.html")) } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE focus on the page"));
}

TEST(BrowserWindow, TheKeysOfLinuxBrowsersDriveTheSameCommands)
{
    Server server;
    server.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    int loads = 0;
    server.route("/b.html", [&loads](const std::string&, SoupServerMessage*) {
        return counting_page(++loads, "background:#fdf2d0", "");
    });
    auto profile = fresh_profile("linux-keys");
    auto run = launch("linux-keys", profile,
                      { { "VELTO_START_URL", server.url("/b.html") }, { "VELTO_TEST_PAGE_A", server.url("/a.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_TRUE(run.has("NOTE keys done"));
    EXPECT_GE(loads, 2) << "loaded and reloaded by F5";
}

TEST(BrowserWindow, RequestDesktopWebsiteReloadsThePageWithTheDesktopIdentity)
{
    Server server;
    std::vector<std::string> agents;
    server.route("/agent.html", [&agents](const std::string&, SoupServerMessage* message) {
        const char* agent = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "User-Agent");
        agents.emplace_back(agent ? agent : "");
        return Served { 200, "text/html",
                        "<html><head><title>Agent</title></head><body><p id=ua>" + agents.back() + "</p></body></html>",
                        { { "Cache-Control", "no-store" } } };
    });
    auto profile = fresh_profile("desktop");
    auto run = launch("desktop", profile, { { "VELTO_START_URL", server.url("/agent.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    ASSERT_GE(agents.size(), 3u) << "loaded, and loaded again twice";
    EXPECT_EQ(run.line_after("NOTE agent "), "\"" + agents.front() + "\"");
    EXPECT_EQ(run.line_after("NOTE back "), run.line_after("NOTE agent ")) << "the tab's own identity again";
    EXPECT_EQ(agents.front().find("Macintosh"), std::string::npos) << agents.front();
    EXPECT_NE(run.line_after("NOTE desktop ").find("Macintosh"), std::string::npos);
}

TEST(BrowserWindow, TabAndShiftTabMoveThroughTheWindowWithoutAFreeze)
{
    Server server;
    server.route("/f.html", [](const std::string&, SoupServerMessage*) {
        return page("Fields", "<p>Two fields</p><input id=one><input id=two>");
    });
    auto profile = fresh_profile("tab-round");
    auto run = launch("tab-round", profile, { { "VELTO_START_URL", server.url("/f.html") } });
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE criticals "), "0") << run.text();
    auto split = [](const std::string& line) {
        std::vector<std::string> out;
        for (std::size_t start = 0;;) {
            std::size_t end = line.find(" | ", start);
            out.push_back(line.substr(start, end - start));
            if (end == std::string::npos)
                return out;
            start = end + 3;
        }
    };
    // From the address field round the window and back to it: the toolbar's
    // controls, the page's fields in the key's order, and the toolbar again.
    struct Case {
        const char* way;
        std::vector<std::string> fields;
    };
    for (const Case& c :
         { Case { "forward", { "page one", "page two" } }, Case { "backward", { "page two", "page one" } } }) {
        SCOPED_TRACE(c.way);
        auto seen = split(run.line_after(std::string("NOTE ") + c.way + " "));
        SCOPED_TRACE(joined(seen));
        auto back = std::find(seen.begin(), seen.end(), "address");
        ASSERT_NE(back, seen.end()) << "the focus comes back to the address field";
        std::vector<std::string> round(seen.begin(), back);
        auto first = std::find(round.begin(), round.end(), c.fields.front());
        ASSERT_NE(first, round.end()) << "the page's fields take the focus";
        ASSERT_NE(first + 1, round.end());
        EXPECT_EQ(*(first + 1), c.fields.back()) << "field after field";
        for (auto at = round.begin(); at != round.end(); ++at) {
            if (at == first || at == first + 1)
                continue;
            EXPECT_TRUE(at->starts_with("button ") || *at == "page BODY") << "a control of the window: " << *at;
        }
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "every press moves the focus";
    }
}

TEST(BrowserWindow, AFailedLoadShowsTheTypedAddressEverywhere)
{
    Server server;
    server.route("/a.html",
                 [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>Velto test page A</h1>"); });
    // A port that was free a moment ago: nobody listens on it.
    int port = 0;
    {
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
        ASSERT_TRUE(socket && g_socket_bind(socket, any, FALSE, nullptr));
        GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_object_unref(any);
        g_object_unref(loopback);
        g_socket_close(socket, nullptr);
        g_object_unref(socket);
    }
    std::string refused = "127.0.0.1:" + std::to_string(port) + "/gone";
    auto profile = fresh_profile("failed-load");
    auto run = launch("failed-load", profile,
                      { { "VELTO_START_URL", server.url("/a.html") }, { "VELTO_TEST_REFUSED", refused } });
    ASSERT_FALSE(run.failed()) << run.text();
    for (const auto& [name, host] :
         { std::pair<std::string, std::string> { "refused", "127.0.0.1:" + std::to_string(port) },
           std::pair<std::string, std::string> { "restricted", "127.0.0.1:6000" } }) {
        SCOPED_TRACE(name);
        EXPECT_NE(run.line_after("NOTE " + name + " field ").find(host), std::string::npos) << run.text();
        EXPECT_NE(run.line_after("NOTE " + name + " chip ").find(host), std::string::npos) << run.text();
        EXPECT_NE(run.line_after("NOTE " + name + " title ").find(host), std::string::npos) << run.text();
        EXPECT_EQ(run.line_after("NOTE " + name + " title ").find("Page A"), std::string::npos) << run.text();
        EXPECT_FALSE(run.line_after("NOTE " + name + " error title ").empty()) << run.text();
        std::string session = run.line_after("NOTE " + name + " session ");
        EXPECT_NE(session.find(host + "/"), std::string::npos) << session;
        EXPECT_EQ(session.find("Page A"), std::string::npos) << session;
        EXPECT_EQ(session.find("about:blank"), std::string::npos) << session;
    }
}

TEST(BrowserWindow, AnAddressOnAPortTheEngineRefusesFailsUnderThatAddress)
{
    // The start address, then three typed: the engine refuses each port before it connects.
    struct Case {
        std::string address, shown, host;
    };
    const Case cases[] = { { "http://127.0.0.1:9/start", "127.0.0.1:9", "127.0.0.1" },
                           { "127.0.0.1:25/mail", "127.0.0.1:25", "127.0.0.1" },
                           { "http://127.0.0.1:6000/x", "127.0.0.1:6000", "127.0.0.1" },
                           { "localhost:10080/", "localhost:10080", "localhost" } };
    std::string typed;
    for (const auto& c : std::span(cases).subspan(1))
        typed += (typed.empty() ? "" : " ") + c.address;
    auto profile = fresh_profile("restricted-port");
    auto run = launch("restricted-port", profile,
                      { { "VELTO_START_URL", cases[0].address }, { "VELTO_TEST_TYPED", typed } });
    ASSERT_FALSE(run.failed()) << run.text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_NE(run.line_after("NOTE " + c.address + " field ").find(c.shown), std::string::npos) << run.text();
        EXPECT_EQ(run.line_after("NOTE " + c.address + " error title "), "This Page Can’t Be Opened") << run.text();
        EXPECT_NE(run.line_after("NOTE " + c.address + " error message ").find("“" + c.host + "”"), std::string::npos)
            << run.text();
        // Said once each, with the engine's reason, as any failed load is.
        EXPECT_EQ(run.line_after("NOTE " + c.address + " said "),
                  "load failed (Other, 103): Not allowed to use restricted network port of "
                      + std::to_string(&c - cases + 1))
            << run.text();
    }
}

TEST(BrowserWindow, TheAddressShowsTheLockOnlyOnSecurePages)
{
    Server plain;
    plain.route("/a.html", [](const std::string&, SoupServerMessage*) { return page("Page A", "<h1>A plain page</h1>"); });
    GTlsCertificate* certificate = webkitgtk_test::self_signed_certificate("lock");
    ASSERT_NE(certificate, nullptr) << "no certificate for the https server";
    Server secure(certificate);
    secure.route("/s.html", [](const std::string&, SoupServerMessage*) { return page("Secure Page", "<h1>A secure page</h1>"); });
    auto profile = fresh_profile("lock");
    auto run
        = launch("lock", profile,
                 { { "VELTO_START_URL", plain.url("/a.html") }, { "VELTO_TEST_SECURE_PAGE", secure.url("/s.html") } });
    g_object_unref(certificate);
    ASSERT_FALSE(run.failed()) << run.text();
    EXPECT_EQ(run.line_after("NOTE plain address "), host_of(plain.url("/a.html"))) << "the resting address is the display form";
    EXPECT_EQ(run.line_after("NOTE secure address "), host_of(secure.url("/s.html")));
}

} // namespace
