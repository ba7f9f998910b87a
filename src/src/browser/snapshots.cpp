#include <zubapp/browser.hpp>

#include <nlohmann/json.hpp>

#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zub_piece_webview/cookies.hpp>

#include "browser/reads.hpp"

namespace zubapp::browser {

namespace {

constexpr std::uint32_t OVERVIEW_WAIT_MS = 400;

// The tab's web view renders a PNG 480 wide; anything but a base64 string of
// at least one byte leaves the thumbnail as it was, silently.
zub_async::Task<void> thumbnail(Tab tab)
{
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
    tab.thumbnail.set(Icon { std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) });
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

void snapshot(const Tab& tab)
{
    if (tab.live.get_untracked() && !tab.start_page.get_untracked())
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
