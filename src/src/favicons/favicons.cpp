#include <zubapp/favicons.hpp>
#include <zubapp/tab.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include <fmt/core.h>

#include <velto_model/address.hpp>
#include <zub_async/blocking.hpp>
#include <zub_async/task.hpp>
#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_part_http/fetch.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/signal.hpp>
#include <zubapp/fixtures.hpp>

#include "favicons/detail.hpp"

namespace zubapp::favicons {

namespace {

namespace fs = std::filesystem;
using browser::Icon;

constexpr std::string_view TARGET = "zubapp::favicons";
// An icon that has not arrived by then never will: the next candidate is tried.
constexpr std::chrono::milliseconds FETCH_TIMEOUT { 15'000 };

// Per site: its icon, or none when its file was missing or unreadable when last looked at.
std::map<std::string, std::optional<Icon>, std::less<>>& cache()
{
    thread_local std::map<std::string, std::optional<Icon>, std::less<>> entries;
    return entries;
}

// Per site being fetched: the icon signals of the tabs waiting for it, so
// that one fetch serves every window that loaded the site meanwhile, and
// whether any of them is a normal tab: only then is the icon written to disk,
// so a site visited in private tabs alone leaves no file behind.
struct Waiting {
    std::vector<zub_reactive::Signal<std::optional<Icon>>> tabs;
    bool kept = false;
};

std::map<std::string, Waiting, std::less<>>& in_flight()
{
    thread_local std::map<std::string, Waiting, std::less<>> waiting;
    return waiting;
}

zub_reactive::Signal<std::uint64_t> version()
{
    thread_local std::optional<zub_reactive::Signal<std::uint64_t>> signal;
    if (!signal || !signal->is_live())
        signal = zub_reactive::Signal<std::uint64_t>::global(0);
    return *signal;
}

void bump() { version().update([](std::uint64_t& v) { ++v; }); }

Icon icon_of(std::vector<std::uint8_t> png) { return Icon { std::make_shared<const std::vector<std::uint8_t>>(std::move(png)) }; }

// The file's icon; a file that is cut short or damaged is moved aside, so the site is fetched again.
std::optional<Icon> read_file(std::string_view site)
{
    auto path = cache_path(site);
    if (!path)
        return std::nullopt;
    auto read = zub_base::read_file(*path);
    if (read.is_error() || !read.value())
        return std::nullopt;
    const std::string& text = *read.value();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    if (!detail::is_stored_icon(bytes)) {
        zub_base::move_aside_corrupt(*path, TARGET, "not a whole 64 × 64 PNG");
        return std::nullopt;
    }
    return icon_of(std::move(bytes));
}

// One candidate: the body within its limits and in time, decoded on the blocking pool.
// For a public page it connects to public addresses alone, on every hop, whatever
// the names on the way resolve to.
zub_async::Task<std::optional<std::vector<std::uint8_t>>> fetch_one(std::string url, bool public_page)
{
    auto request = zub_part_http::Request::get(url);
    request.allows_local_network = !public_page;
    request.timeout = FETCH_TIMEOUT;
    request.deadline = FETCH_TIMEOUT;
    auto exchange = zub_part_http::stateless().fetch_limited_future(std::move(request), ICON_BODY_LIMIT);
    auto response = co_await exchange;
    if (response.is_error()) {
        zub_base::log::write(zub_base::log::Level::Debug, TARGET, fmt::format("icon {} not fetched: {}", url, response.error().to_string()));
        co_return std::nullopt;
    }
    if (response.value().status != 200 || response.value().body.empty())
        co_return std::nullopt;
    auto decode = zub_async::spawn_blocking([body = std::move(response.value().body)] { return normalize(body); });
    auto png = co_await decode;
    if (png.is_error() || !png.value()) {
        zub_base::log::write(zub_base::log::Level::Debug, TARGET, fmt::format("icon {} is not an image we take", url));
        co_return std::nullopt;
    }
    co_return std::move(*png.value());
}

zub_async::Task<void> fetch(std::vector<std::string> candidates, std::string site, bool public_page)
{
    for (auto& url : candidates) {
        auto one = fetch_one(std::move(url), public_page);
        auto png = co_await one;
        if (!png)
            continue;
        auto waiting = in_flight().extract(site);
        if (!waiting.empty() && waiting.mapped().kept)
            write_disk(site, *png);
        Icon icon = icon_of(std::move(*png));
        cache().insert_or_assign(site, icon);
        zub_reactive::batch([&] {
            bump();
            if (!waiting.empty())
                for (const auto& signal : waiting.mapped().tabs)
                    if (signal.is_live())
                        signal.set(icon);
        });
        co_return;
    }
    // Every candidate failed: nothing is recorded, the tabs keep what they show.
    in_flight().erase(site);
}

} // namespace

std::optional<Icon> for_url(std::string_view address)
{
    version().track();
    auto site = velto_model::address::site(address);
    if (!site)
        return std::nullopt;
    auto& entries = cache();
    if (auto it = entries.find(*site); it != entries.end())
        return it->second;
    auto icon = read_file(*site);
    entries.emplace(*site, icon);
    return icon;
}

void load(const browser::Tab& tab, std::string_view address, std::string_view probe_answer)
{
    auto site = velto_model::address::site(address);
    if (!site) {
        tab.icon.set(std::nullopt);
        return;
    }
    if (auto icon = zub_reactive::untrack([&] { return for_url(address); })) {
        tab.icon.set(std::move(icon));
        return;
    }
    // The site is one key: a second window loading it joins the fetch under way.
    auto& waiting = in_flight();
    if (auto it = waiting.find(*site); it != waiting.end()) {
        it->second.tabs.push_back(tab.icon);
        it->second.kept = it->second.kept || !tab.is_private;
        return;
    }
    auto list = detail::candidates(address, probe_answer);
    // In fixture mode the page names its icons by the provider's address.
    for (std::string& candidate : list)
        candidate = fixtures::to_logical(candidate);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.empty())
        return;
    waiting.emplace(*site, Waiting { { tab.icon }, !tab.is_private });
    zub_core::present::task(fetch(std::move(list), *site, !detail::internal_address(address)));
}

std::optional<fs::path> cache_path(std::string_view site)
{
    auto dir = zub_process::storage::cache_dir();
    if (!dir)
        return std::nullopt;
    return *dir / "favicons" / detail::file_name(site);
}

void write_disk(std::string_view site, std::span<const std::uint8_t> png)
{
    auto path = cache_path(site);
    if (!path)
        return;
    if (auto made = zub_base::create_private_directories(path->parent_path()); made.is_error()) {
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, made.error().message());
        return;
    }
    auto written = zub_base::write_file_atomically(
        *path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), zub_base::FileMode::Private);
    if (written.is_error())
        zub_base::log::write(zub_base::log::Level::Warn, TARGET, written.error().message());
}

void clear()
{
    cache().clear();
    if (auto dir = zub_process::storage::cache_dir()) {
        std::error_code ignored;
        fs::remove_all(*dir / "favicons", ignored);
    }
    bump();
}

} // namespace zubapp::favicons
