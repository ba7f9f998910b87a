#include <zubapp/browser.hpp>

#include <unordered_set>

#include <zub_async/task.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/present/present.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/reaction.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/settings.hpp>

#include "browser/reads.hpp"
#include "browser/session.hpp"

namespace zubapp::browser {

namespace {

// At most this many tabs keep a web view in normal use.
constexpr std::size_t LIVE_VIEWS = 32;

zub_async::Task<void> wake_next_turn(Tab tab)
{
    auto turn = zub_core::present::sleep(0);
    co_await turn;
    if (try_peek(tab.live).has_value())
        tab.wake();
}

} // namespace

void Browser::install_watchers() const
{
    Browser browser = *this;

    session::install_scroll_rule(browser);

    // Selection: the opener run, viewed times, the address field, waking the tab, the bound on views.
    zub_reactive::watch([tabs = tabs] { return tabs.selected.get(); },
                        [browser](const std::optional<TabKey>& now, const std::optional<TabKey>& before) {
                            if (now)
                                browser.opener_run.get_untracked()->selected(*now);
                            std::int64_t t = clock::now_ms();
                            auto order = browser.tabs.tabs.get_untracked();
                            // Looked up, not searched: a window of thousands of tabs has a time for each.
                            const std::unordered_set<TabKey> open(order.begin(), order.end());
                            browser.viewed.update([&](std::map<TabKey, std::int64_t>& times) {
                                if (now)
                                    times[*now] = t;
                                if (before)
                                    times[*before] = t;
                                std::erase_if(times, [&](const auto& entry) { return !open.contains(entry.first); });
                            });
                            browser.omnibox.end_editing(browser);
                            if (auto cur = browser.current_untracked()) {
                                cur->viewed.set(t);
                                cur->wake();
                            }
                            browser.trim_views(LIVE_VIEWS);
                        });

    // A 33rd live web view unloads the least recently viewed one.
    zub_reactive::watch(
        [built = built] {
            std::size_t n = 0;
            for (const auto& [key, tab] : built.get())
                n += tab.live.get() ? 1 : 0;
            return n;
        },
        [browser](std::size_t live, std::size_t) {
            if (live > LIVE_VIEWS)
                browser.trim_views(LIVE_VIEWS);
        });

    // A new identity rebuilds the web views: only the current tab's, one turn later.
    zub_reactive::watch([] { return settings::user_agent(); },
                        [browser](const zub_piece_webview::browsing::UserAgent&, const zub_piece_webview::browsing::UserAgent&) {
                            browser.trim_views(0);
                            auto cur = browser.current_untracked();
                            if (!cur)
                                return;
                            if (cur->live.get_untracked())
                                zub_reactive::batch([&] { cur->unload(); });
                            zub_core::present::task(wake_next_turn(*cur));
                        });

    // Once the window is gone, trim_views finds no tabs and does nothing.
    zub_core::lifecycle::on_lifecycle(zub_spec::Lifecycle::DidReceiveMemoryWarning, [browser] { browser.trim_views(1); });

    if (primary)
        session::install_saver(browser);
}

} // namespace zubapp::browser
