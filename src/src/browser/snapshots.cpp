#include <zubapp/browser.hpp>

#include <nlohmann/json.hpp>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/cookies.hpp>
#include <zubapp/clock.hpp>

#include "browser/reads.hpp"

namespace zubapp::browser {

namespace {

constexpr std::uint32_t OVERVIEW_WAIT_MS = 400;

// The tab's web view renders a PNG 480 wide; anything but a base64 string of
// at least one byte leaves the thumbnail as it was, silently.
zub_async::Task<void> thumbnail(Tab tab)
{
    ThumbnailSeen seen = seen_now(tab);
    auto request = tab.js.data_request_value(R"({"operation":"snapshot","width":480})");
    auto answer = co_await request;
    if (answer.is_error())
        co_return;
    auto parsed = nlohmann::json::parse(answer.value(), nullptr, false);
    if (!parsed.is_string())
        co_return;
    auto bytes = zub_piece_webview::base64_decode(parsed.get<std::string>());
    if (!bytes || bytes->empty())
        co_return;
    set_thumbnail(tab, Icon { std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) }, std::move(seen));
}

zub_async::Task<void> open_after_wait(Signal<bool> overview, std::shared_ptr<bool> opened)
{
    auto wait = zub_core::present::sleep(OVERVIEW_WAIT_MS);
    co_await wait;
    if (!std::exchange(*opened, true))
        overview.set(true);
}

zub_async::Task<void> open_after_snapshot(Tab tab, Signal<bool> overview, std::shared_ptr<bool> opened)
{
    auto taking = thumbnail(tab);
    co_await taking;
    if (!std::exchange(*opened, true))
        overview.set(true);
}

} // namespace

void take_snapshot(const Tab& tab) { zub_core::present::task(thumbnail(tab)); }

ThumbnailSeen seen_now(const Tab& tab)
{
    return ThumbnailSeen { tab.url.get_untracked(),     tab.navigations.get_untracked(), tab.page.get_untracked(),
                           tab.scroll.get_untracked(),  tab.zoom.get_untracked(),        tab.desktop.get_untracked(),
                           tab.finding.get_untracked(), tab.find_query.get_untracked() };
}

void set_thumbnail(const Tab& tab, Icon thumbnail, ThumbnailSeen seen)
{
    *tab.thumbnail_seen = std::move(seen);
    tab.thumbnail.set(std::move(thumbnail));
}

bool thumbnail_current(const Tab& tab, std::int64_t now_ms)
{
    if (!tab.thumbnail.get_untracked() || !*tab.thumbnail_seen)
        return false;
    if (now_ms - tab.viewed.get_untracked() >= THUMBNAIL_FRESH_MS)
        return false;
    return **tab.thumbnail_seen == seen_now(tab);
}

// Leaving a tab renders, scales and encodes its page: a switch back and forth
// between pages that did not change keeps the thumbnails they have.
void snapshot(const Tab& tab)
{
    if (tab.live.get_untracked() && !tab.start_page.get_untracked() && !thumbnail_current(tab, clock::now_ms()))
        take_snapshot(tab);
}

void Browser::snapshot_current() const
{
    if (auto tab = current_untracked())
        snapshot(*tab);
}

void Browser::show_overview() const
{
    auto tab = current_untracked();
    if (!tab || !tab->live.get_untracked() || tab->start_page.get_untracked()) {
        overview.set(true);
        return;
    }
    auto opened = std::make_shared<bool>(false);
    zub_core::present::task(open_after_wait(overview, opened));
    zub_core::present::task(open_after_snapshot(*tab, overview, opened));
}

} // namespace zubapp::browser
