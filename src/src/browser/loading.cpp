#include <zubapp/browser.hpp>

#include <cmath>

#include <fmt/core.h>

#include <velto_model/history.hpp>
#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_base/saturate.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/favicons.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/library.hpp>
#include <zubapp/settings.hpp>
#include <zubapp/start.hpp>
#include <zubapp/store.hpp>

#include "browser/reads.hpp"
#include "lib/text.hpp"

namespace zubapp::browser {

namespace {

constexpr std::string_view TARGET = "zubapp::browser";
constexpr std::int64_t CRASH_WINDOW_MS = 15000;
constexpr std::uint32_t THUMBNAIL_DELAY_MS = 700;

// The program's own probe for the page's icons and theme colour.
constexpr std::string_view ICON_PROBE = R"JS((() => {
  const icons = [];
  for (const link of document.querySelectorAll('link[rel]')) {
    const rel = (link.getAttribute('rel') || '').toLowerCase();
    if (!rel.includes('icon') || !link.href) continue;
    icons.push({ href: link.href, rel: rel, sizes: link.getAttribute('sizes') || '', type: link.getAttribute('type') || '' });
  }
  const meta = document.querySelector('meta[name="theme-color"]');
  return { icons: icons, theme: meta ? (meta.getAttribute('content') || '') : '' };
})())JS";

// Whether the page painted a while ago, time for the window to have shown it,
// or is out of sight and so paints nothing yet.
constexpr std::string_view PAINTED_PROBE = R"JS((() => {
  if (document.visibilityState !== 'visible') return true;
  const first = performance.getEntriesByType('paint')[0];
  return first !== undefined && performance.now() - first.startTime >= 50;
})())JS";
constexpr std::uint32_t PAINT_CHECK_MS = 25;
constexpr int PAINT_CHECKS = 20;

std::string public_form(std::string_view address)
{
    return zubapp::fixtures::to_logical(address);
}

velto_model::Privacy privacy_of(const Tab& tab)
{
    return tab.is_private ? velto_model::Privacy::Private : velto_model::Privacy::Normal;
}

// Waits one turn, then loads the address in whatever tab is current then.
zub_async::Task<void> load_next_turn(Browser browser, std::string address, bool typed)
{
    auto turn = zub_core::present::sleep(0);
    co_await turn;
    if (auto tab = browser.current_untracked()) {
        tab->typed.set(typed);
        tab->load(address);
    }
}

zub_async::Task<void> store_title(std::string key, std::string title)
{
    auto job = store::write<bool>([key = std::move(key), title = std::move(title)](store::ModelContainer& c) -> store::DbResult<bool> {
        ZUB_TRY(store::set_title(c, key, title));
        return true;
    });
    auto result = co_await job;
    if (result.is_ok())
        library::changed();
}

zub_async::Task<void> scroll_back(Tab tab, double offset)
{
    std::string script = fmt::format("window.scrollTo(0, {})", std::llround(offset));
    auto eval = tab.js.eval(script);
    auto ignored = co_await eval;
    (void)ignored;
}

// Records the visit; while another program holds the library locked it is
// kept and tried again, so that it is not lost.
zub_async::Task<void> record(velto_model::history::Visit visit, std::int64_t now)
{
    for (bool told = false;;) {
        auto job = store::write<std::uint64_t>([visit, now](store::ModelContainer& c) {
            return store::record_visit(c, visit.url, visit.title, visit.typed, now);
        });
        auto recorded = co_await job;
        if (recorded.is_ok())
            co_return;
        if (!store::is_locked(recorded.error())) {
            zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("recording a visit failed: {}", recorded.error().display()));
            co_return;
        }
        if (!std::exchange(told, true))
            zub_base::log::write(zub_base::log::Level::Warn, TARGET, "the library is locked by another program; the visit is recorded once it is free");
        auto pause = zub_core::present::sleep(store::LOCK_RETRY_MS);
        co_await pause;
    }
}

// Until the page has painted: a long page has its sub-resources before its
// layout is done, and the icon's probe and fetch and the library's upkeep
// would compete with its first paint. A view that cannot answer, or a page
// that keeps saying no, holds nothing back for long.
zub_async::Task<void> until_painted(Tab tab)
{
    for (int check = 0; check < PAINT_CHECKS; ++check) {
        auto eval = tab.js.eval(PAINTED_PROBE);
        auto answer = co_await eval;
        if (!answer.is_ok() || answer.value() != "false")
            co_return;
        auto pause = zub_core::present::sleep(PAINT_CHECK_MS);
        co_await pause;
    }
}

// Everything after a finished load. The tab may be closed at any await, so
// every read of its signals after one is a try-read.
zub_async::Task<void> after_load(Tab tab, bool typed)
{
    std::string address = tab.url_untracked();
    std::string title = tab.title.get_untracked();
    const std::uint64_t navigation = tab.navigations.get_untracked();
    // The visit goes first: the page's title, arriving later, names the visit's row.
    if (auto visit = velto_model::history::visit(address, title, typed ? velto_model::history::Typed::Yes : velto_model::history::Typed::No,
                                                 privacy_of(tab))) {
        co_await record(*visit, clock::now_ms());
        library::changed();
    }

    if (auto site = velto_model::address::site(address))
        tab.zoom.set(settings::site_zoom(*site));

    auto painted = until_painted(tab);
    co_await painted;
    start::settled();
    // The tab went on to another page meanwhile: its icon and snapshot come
    // with that page's own load, and this page's must not take them.
    if (try_peek(tab.navigations) != navigation)
        co_return;

    auto eval = tab.js.eval(ICON_PROBE);
    auto probe = co_await eval;
    if (probe.is_ok() && try_peek(tab.url).has_value())
        favicons::load(tab, address, probe.value());

    auto pause = zub_core::present::sleep(THUMBNAIL_DELAY_MS);
    co_await pause;
    if (try_peek(tab.live).value_or(false) && !try_peek(tab.start_page).value_or(true))
        take_snapshot(tab);
}

zub_async::Task<void> wake_next_turn(Tab tab)
{
    auto turn = zub_core::present::sleep(0);
    co_await turn;
    if (try_peek(tab.live).has_value())
        tab.wake();
}

zub_async::Task<void> clear_data(Tab tab)
{
    auto request = tab.js.clear_data();
    auto cleared = co_await request;
    if (cleared.is_error())
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, fmt::format("clearing website data failed: {}", cleared.error().text()));
}

} // namespace

void Browser::go(const velto_model::address::Classified& input) const
{
    if (input.is_search()) {
        load_in_current(settings::engine().query_url(input.text()), true);
        return;
    }
    if (!input.is_url())
        return;
    const std::string& given = input.text();
    std::string address = settings::UPGRADE_HTTPS.signal().get_untracked() ? velto_model::address::upgrade_to_https(given) : given;
    bool upgraded = address != given;
    load_in_current(address, true);
    if (upgraded)
        if (auto tab = current_untracked())
            tab->http_fallback.set(given);
}

void Browser::load_in_current(std::string address, bool typed) const
{
    if (velto_model::address::is_system_url(address)) {
        zub_core::tree::open_url(address);
        return;
    }
    auto tab = current_untracked();
    if (!tab) {
        TabKey id = open_seed(Seed {}, Selection::Selected, std::nullopt);
        tab = zub_reactive::untrack([&] { return this->tab(id); });
        if (!tab) {
            // The chrome builds the new tab later; load into it once it exists.
            zub_core::present::task(load_next_turn(*this, std::move(address), typed));
            return;
        }
    }
    tab->typed.set(typed);
    tab->load(address);
    overview.set(false);
    library_pane.set(std::nullopt);
}

void Browser::open_from_page(const Tab& tab, std::string address, bool background) const
{
    if (zubapp::fixtures::active())
        address = zubapp::fixtures::to_logical(address);
    bool select = !background && !settings::OPEN_IN_BACKGROUND.signal().get_untracked();
    open_seed(Seed { .opener = tab.id, .url = std::move(address), .is_private = tab.is_private },
              select ? Selection::Selected : Selection::Behind, std::nullopt);
}

void apply_state(const Tab& tab, const PageState& state)
{
    zub_reactive::batch([&] {
        tab.page_back.set(state.can_go_back);
        tab.page_forward.set(state.can_go_forward);
        std::string title(text::trim(state.title));
        if (!title.empty() && title != tab.title.get_untracked() && !tab.error.get_untracked()) {
            tab.title.set(title);
            std::string address = state.url.empty() ? tab.url_untracked() : public_form(state.url);
            if (!tab.is_private && velto_model::history::records(address, privacy_of(tab)))
                if (auto key = velto_model::address::history_key(address))
                    zub_core::present::task(store_title(*key, title));
        }
        tab.report(state.loading, state.progress);
    });
}

void Browser::loaded(const Tab& tab) const
{
    bool typed = tab.typed.get_untracked();
    tab.typed.set(false);
    tab.left->reset();
    tab.navigations.update([](std::uint64_t& n) { ++n; });
    if (tab.error.get_untracked())
        return;
    double offset = tab.restore_scroll.get_untracked();
    if (offset > 1.0) {
        tab.restore_scroll.set(0.0);
        zub_core::present::task(scroll_back(tab, offset));
    }
    zub_core::present::task(after_load(tab, typed));
}

void Browser::load_failed(const Tab& tab, const LoadError& error) const
{
    start::settled();
    std::string failed = error.url.empty() ? tab.url_untracked() : public_form(error.url);
    zub_base::log::write(zub_base::log::Level::Warn, TARGET,
        fmt::format("load failed ({}, {}): {}", zub_piece_webview::browsing::text_name(error.error), error.code, error.text));
    using Kind = zub_piece_webview::browsing::LoadErrorKind;
    bool falls_back = error.error == Kind::Timeout || error.error == Kind::Connection || error.error == Kind::Certificate
                      || error.error == Kind::Secure;
    if (falls_back)
        if (auto plain = tab.http_fallback.get_untracked()) {
            tab.load(*plain);
            return;
        }
    zub_reactive::batch([&] {
        // The failed address stands in the field, the chip, the title and the
        // session, not the page shown before it.
        tab.left->reset();
        tab.title.set(std::string());
        if (is_real_address(failed) && tab.url_untracked() != failed)
            tab.url.set(zubapp::fixtures::to_physical(failed));
        tab.error.set(PageError { failed, PageError::of(error.error) });
        tab.report(false, 1.0);
    });
}

void Browser::renderer_gone(const Tab& tab, bool memory) const
{
    std::int64_t now = clock::now_ms();
    std::int64_t elapsed = zub_base::saturating_sub(now, tab.last_crash.get_untracked());
    tab.last_crash.set(now);
    if (tab.live.get_untracked())
        tab.unload();
    // Loaded again, a page that outgrew its memory would only grow again.
    if (memory) {
        tab.error.set(PageError { tab.url_untracked(), PageError::Kind::Memory });
        return;
    }
    if (elapsed >= CRASH_WINDOW_MS) {
        auto cur = current_untracked();
        if (cur && cur->id == tab.id)
            zub_core::present::task(wake_next_turn(tab));
        return;
    }
    tab.error.set(PageError { tab.url_untracked(), PageError::Kind::Crashed });
}

void Browser::clear_website_data() const
{
    favicons::clear();
    if (auto tab = current_untracked())
        zub_core::present::task(clear_data(*tab));
}

} // namespace zubapp::browser
