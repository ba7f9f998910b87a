#include <zubapp/chrome.hpp>

#include <zub_core/system/system.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_piece_webview/webkitgtk.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/nav/cover.hpp>
#include <zub_pieces/structure/dynamic.hpp>
#include <zub_pieces/tabs/document_tabs.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/library_pages.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include "chrome/pages.hpp"

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace {

namespace deco = zub_pieces::decorators;
namespace structure = zub_pieces::structure;
using zub_core::build::AnyPiece;
using zub_pieces::containers::column;
using zub_pieces::containers::zstack;

AnyPiece grown(AnyPiece piece) { return AnyPiece::make(deco::Decorated(std::move(piece)).grow(deco::GrowAxis::Both)); }

template <class F>
AnyPiece shown_when(zub_base::SharedFunction<bool()> condition, F build)
{
    return AnyPiece::make(structure::When(std::move(condition), [build = std::move(build)]() mutable { return AnyPiece::make(build()); }));
}

// Tracked: the current tab's find bar is open.
bool finding(const browser::Browser& browser)
{
    auto cur = browser.current();
    return cur && cur->finding.get();
}

// The six rows around the selected tab's content.
AnyPiece layout(const browser::Browser& browser, AnyPiece strip, AnyPiece content)
{
    auto content_layer = zstack(grown(std::move(content)),
                                shown_when([browser] { return browser.omnibox.showing(); },
                                           [browser] {
                                               // Built anew when the layout changes.
                                               return structure::keyed([] { return std::optional<bool>(compact()); },
                                                                       [browser](bool) { return suggestions(browser); });
                                           }));
    return AnyPiece::make(column(
        shown_when([] { return !compact(); }, [browser] { return toolbar(browser); }),
        shown_when([] { return compact() && address_on_top(); }, [browser] { return phone_top(browser); }),
        std::move(strip), deco::Decorated(std::move(content_layer)).grow(deco::GrowAxis::Both),
        shown_when([browser] { return finding(browser); }, [browser] { return find_bar(browser); }),
        shown_when([browser] { return compact() && !finding(browser); }, [browser] { return phone_bottom(browser); })));
}

std::string tab_title(const browser::Browser& browser, browser::TabKey id) { return browser.label(id); }

// A tab that waits to load until it is shown (a restored one) stays a record
// until then: no page, no model, no web view.
bool waits_for_showing(const browser::Browser& browser, browser::TabKey id)
{
    return browser.seeds.with_untracked([&](const std::map<browser::TabKey, browser::Seed>& all) {
        auto it = all.find(id);
        return it != all.end() && it->second.lazy;
    });
}

// The layers of a tab's content: its page, its error page or the start page.
AnyPiece tab_layers(const browser::Browser& browser, const browser::Tab& tab)
{
    auto stack = zstack(
        shown_when([tab] { return tab.live.get(); }, [browser, tab] { return grown(page_view(browser, tab)); }),
        shown_when([tab] { return tab.error.get().has_value() && !tab.start_page.get(); },
                   [tab] { return grown(error_page(tab)); }),
        shown_when([tab] { return tab.start_page.get(); },
                   [browser, tab] {
                       // An address is about to be typed here: its page's web process starts meanwhile.
                       zub_piece_webview::webkitgtk::keep_view_ready(detail::profile_for(browser, tab));
                       return grown(library::start_page(browser, tab));
                   }));
    return AnyPiece::make(std::move(stack));
}

} // namespace

std::string window_title(std::string_view tab_title, std::string_view app_title)
{
    if (tab_title.empty())
        return std::string(app_title);
    return std::string(tab_title) + " \u2014 " + std::string(app_title);
}

bool address_on_top() { return settings::ADDRESS_AT_TOP.signal().get(); }

AnyPiece tab_content(browser::Browser browser, browser::TabKey id)
{
    browser::Tab tab = browser.make_tab(id);
    // A tab with nothing to show builds none of its page's layers.
    auto shows = [tab] { return tab.live.get() || tab.start_page.get() || tab.error.get().has_value(); };
    return shown_when(shows, [browser, tab] { return grown(tab_layers(browser, tab)); });
}

AnyPiece window(browser::Browser browser)
{
    detail::own_window();
    // The overview cover and the browser's overview flag follow each other.
    auto overview = zub_reactive::Signal<std::optional<Overview>>::create(std::nullopt);
    zub_reactive::watch([browser] { return browser.overview.get(); },
                        [overview](bool on, bool) { overview.set(on ? std::optional<Overview>(Overview {}) : std::nullopt); });
    zub_reactive::watch([overview] { return overview.get(); },
                        [browser](const std::optional<Overview>& now, const std::optional<Overview>&) {
                            if (!now && browser.overview.get_untracked())
                                browser.overview.set(false);
                        });

    // The tabs, each with its content, under the chrome of the layout.
    auto tabs = zub_pieces::tabs::document_tabs(
                    browser.tabs, res::str::new_tab(), res::str::close_tab(),
                    [browser](browser::TabKey id) { return tab_title(browser, id); },
                    [browser](browser::TabKey id) { return tab_content(browser, id); })
                    .native([] { return false; })
                    .built_when_shown([browser](browser::TabKey id) { return waits_for_showing(browser, id); })
                    // New tabs start editing their address.
                    .on_new([browser] { browser.new_tab(browser::Privacy::Normal); })
                    .on_close([browser](browser::TabKey id) { browser.close(id); })
                    .chrome([browser](zub_pieces::tabs::TabActions<browser::TabKey>) {
                        return shown_when([browser] { return !compact() && browser.tabs.ids().size() > 1; },
                                          [browser] { return tab_strip(browser); });
                    })
                    .layout([browser](AnyPiece strip, AnyPiece content) {
                        return layout(browser, std::move(strip), std::move(content));
                    });

    // The covers over the tabs, in the order they are drawn.
    using zub_pieces::nav::Cover;
    auto stack = zstack(deco::Decorated(std::move(tabs)).grow(deco::GrowAxis::Both).id(ZUB_ELEMENT_ID("tabs")),
                        Cover<Overview>(overview, [browser](const Overview&) { return overview_page(browser); })
                            .background([](const Overview&) { return zub_core::system_color(zub_spec::SystemColor::WindowBackground); }),
                        Cover<library::Pane>(browser.library_pane, [browser](const library::Pane& pane) { return library::library_page(browser, pane); })
                            .sheet(),
                        Cover<SignIn>(browser.sign_in, [browser](const SignIn&) { return sign_in_page(browser); }).sheet());

    // The window is told apart by its selected tab, as a window of native tabs shows it.
    if (auto handle = zub_core::windows::current_window())
        zub_reactive::create_reaction(
            [browser, handle = *handle, last = std::optional<std::string>()]() mutable {
                auto selected = browser.tabs.selected.get();
                std::string title = window_title(selected ? tab_title(browser, *selected) : std::string(), res::app_title());
                if (last == title)
                    return;
                last = title;
                zub_reactive::untrack([&] { handle.set_title(title); });
            },
            zub_reactive::EFFECT_CLASS);

    // The system back gesture goes back in the current tab.
    return AnyPiece::make(deco::Decorated(std::move(stack))
                              .grow(deco::GrowAxis::Both)
                              .on_system_back(
                                  [browser] {
                                      auto cur = browser.current();
                                      return cur && cur->can_go_back();
                                  },
                                  [browser] {
                                      if (auto cur = browser.current_untracked())
                                          cur->go_back();
                                  }));
}

} // namespace zubapp::chrome
