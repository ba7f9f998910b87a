// The web view of one tab: the one place where the browser configures a web
// view. It is bound to the tab's signals, hands everything the page asks for
// to the browser, and gets its content blocking from the blocker.

#include "chrome/pages.hpp"

#include <memory>
#include <vector>

#include <fmt/format.h>

#include <velto_adblock/adblock.hpp>
#include <velto_model/address.hpp>
#include <zub_base/log.hpp>
#include <zub_piece_webview/web_view.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/binding.hpp>
#include <zubapp/adblock.hpp>
#include <zubapp/chrome.hpp>
#include <zubapp/downloads.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include <zub_core/element_id/element_id.hpp>

namespace zubapp::chrome {

namespace wv = zub_piece_webview;

namespace detail {

namespace {

inline constexpr std::string_view TARGET = "zubapp::chrome";

// A process-wide number for each window of this thread, in order of asking.
std::uint64_t window_number(const browser::Browser& browser)
{
    struct Numbered {
        zub_reactive::NodeKey window;
        std::uint64_t number;
    };
    thread_local std::vector<Numbered> numbers;
    auto key = browser.next_key.key();
    for (const auto& n : numbers)
        if (n.window == key)
            return n.number;
    numbers.push_back({ key, numbers.size() + 1 });
    return numbers.back().number;
}

std::string debug_form(const wv::content::ContentRulesError& error)
{
    return fmt::format("ContentRulesError {{ id: \"{}\", message: \"{}\" }}", error.id, error.message);
}

} // namespace

wv::WebProfile profile_for(const browser::Browser& browser, const browser::Tab& tab)
{
    if (!tab.is_private)
        return wv::WebProfile::default_profile();
    // Tab ids count per window: the window's number keeps two windows' tab 3 apart.
    return wv::WebProfile { fmt::format("velto-private-{}-{}", window_number(browser), tab.id), std::nullopt, true };
}

} // namespace detail

zub_core::build::AnyPiece page_view(browser::Browser browser, browser::Tab tab)
{
    namespace deco = zub_pieces::decorators;
    using zub_reactive::AnyBinding;

    // Making the view registers script evaluation for it.
    wv::WebView view(AnyBinding<std::string>::create(tab.url));
    // Fixture mode serves every page from the sample sites.
    if (auto provider = fixtures::provider())
        view = std::move(view).resources(*provider);
    // The content blocker's request filter.
    if (auto blocker = adblock::engine())
        view = std::move(view).request_filter(std::make_shared<const adblock::Filter>(*blocker));
    // The tab's profile: private tabs keep their data apart.
    view = std::move(view).profile(detail::profile_for(browser, tab));
    // The level and the blocker's version are read by content_rules.
    view = std::move(view)
               .content_rules([tab] { return adblock::content_rules(tab.url_tracked()); })
               .on_rules_error([](const wv::content::ContentRulesError& error) {
                   zub_base::log::write(zub_base::log::Level::Warn, detail::TARGET, "content rules rejected: " + detail::debug_form(error));
               });
    // Element hiding, and its messages from the page.
    view = std::move(view)
               .user_script(wv::content::UserScript(std::string(velto_adblock::element_hiding_script()),
                                                    wv::content::InjectionTime::DocumentStart,
                                                    wv::content::Frames::Every))
               .on_script_message("zubAdblock", [](const wv::content::ScriptMessage& message) {
                   return adblock::script_message(message);
               });
    // The page and scroll state, and the loads blocked.
    view = std::move(view)
               .page_state(AnyBinding<wv::PageState>::create(tab.page))
               .scroll_state(AnyBinding<wv::ScrollState>::create(tab.scroll))
               .on_blocked([tab](const std::vector<wv::content::BlockedLoad>& loads) { adblock::note_blocked(tab.blocked, loads); });
    // Zoom, desktop mode and JavaScript follow the tab and the settings.
    view = std::move(view)
               .zoom([tab] { return static_cast<double>(tab.zoom.get()) / 100.0; })
               .desktop_mode([tab] { return tab.desktop.get(); })
               .javascript([] { return settings::JAVASCRIPT.signal().get(); });
    // The triggers of the tab's commands.
    view = std::move(view)
               .load_trigger(tab.load_trigger)
               .reload_trigger(tab.reload_trigger)
               .stop_trigger(tab.stop_trigger)
               .reload_from_origin_trigger(tab.reload_from_origin_trigger)
               .back_trigger(tab.back_trigger)
               .forward_trigger(tab.forward_trigger)
               .js(tab.js);
    // What the page reports back to the browser.
    view = std::move(view)
               // The web view tells its address once a navigation has finished.
               .on_address([browser, tab] { browser.loaded(tab); })
               .on_load_error([browser, tab](const wv::browsing::LoadError& error) { browser.load_failed(tab, error); })
               .on_renderer_gone(
                   [browser, tab](const wv::browsing::RendererGone& gone) { browser.renderer_gone(tab, gone.memory); })
               .on_dialog([](wv::browsing::DialogRequest request, wv::browsing::DialogResponder responder) {
                   if (zubapp::fixtures::active())
                       request.url = zubapp::fixtures::to_logical(request.url);
                   wv::browsing::present_dialog(std::move(request), std::move(responder));
               })
               .on_auth([browser](wv::browsing::AuthRequest request, wv::browsing::AuthResponder responder) {
                   ask_sign_in(browser, std::move(request), std::move(responder));
               })
               .on_download(
                   [browser, tab](wv::browsing::DownloadRequest request, wv::browsing::DownloadResponder responder) {
                       // The page before stays the tab's, in the field and in the saved session.
                       tab.stay_for_download(request.url);
                       downloads::offer(std::move(request), std::move(responder), browser.library_pane,
                                        tab.is_private ? velto_model::Privacy::Private : velto_model::Privacy::Normal);
                   })
               .on_external_link([tab](const std::string& address) {
                   if (velto_model::address::opens_without_asking(address))
                       return wv::LinkAction::Open;
                   app_link(tab, address);
                   return wv::LinkAction::Handled;
               });
    // Links opened in a new tab.
    wv::TabLinkLabels labels { res::str::open_in_new_tab().format(), res::str::open_in_background_tab().format() };
    view = std::move(view).on_new_tab(std::move(labels), [browser, tab](const wv::NewTabRequest& request) {
        browser.open_from_page(tab, request.url, request.background);
    });
    // The browser reloads its tabs itself when the setting changes.
    view = std::move(view).user_agent(zub_reactive::untrack([] { return settings::user_agent(); }));
    // The current tab's page takes the keyboard focus when the address field sends the user there;
    // where the focus really is goes to the tab, for the keys that act only while the page has it.
    zub_pieces::sources::FocusBinding page_focus {
        [browser, tab] {
            auto cur = browser.current();
            return browser.omnibox.page_focus.get() && cur && cur->id == tab.id;
        },
        [tab](bool focused) { tab.page_keys.set(focused); },
    };
    return zub_core::build::AnyPiece::make(deco::Decorated(std::move(view))
                                               .focused(std::move(page_focus))
                                               .grow(deco::GrowAxis::Both)
                                               .id(ZUB_ELEMENT_ID_KEYED("page", tab.id)));
}

} // namespace zubapp::chrome
