#include <zubapp/tab.hpp>

#include <algorithm>

#include <velto_model/address.hpp>
#include <velto_model/title.hpp>
#include <zub_async/task.hpp>
#include <zub_core/present/present.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zub_reactive/flush.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/fixtures.hpp>
#include <zubapp/settings.hpp>

#include "lib/text.hpp"

namespace zubapp::browser {

namespace {

constexpr std::int64_t MIN_ZOOM = 50;
constexpr std::int64_t MAX_ZOOM = 300;

void count_navigation(const Tab& tab)
{
    tab.navigations.update([](std::uint64_t& n) { ++n; });
}

// Asks the web view whether it has an earlier entry; without one the start page returns.
zub_async::Task<void> back_or_start(Tab tab)
{
    auto request = tab.js.data_request("navigation", "", "");
    auto answer = co_await request;
    bool can_go_back = false;
    if (answer.is_ok()) {
        auto state = zub_piece_webview::NavigationState::parse(answer.value());
        can_go_back = state.is_ok() && state.value().can_go_back;
    }
    // Writes to a closed tab's signals are dropped.
    if (can_go_back) {
        tab.page_back.set(true);
        tab.back_trigger.notify();
        count_navigation(tab);
    } else {
        tab.start_page.set(true);
    }
}

} // namespace

PageError::Kind PageError::of(LoadErrorKind kind)
{
    switch (kind) {
    case LoadErrorKind::Offline: return Kind::Offline;
    case LoadErrorKind::HostNotFound: return Kind::HostNotFound;
    case LoadErrorKind::Timeout: return Kind::Timeout;
    case LoadErrorKind::Connection: return Kind::Connection;
    case LoadErrorKind::Certificate: return Kind::Certificate;
    case LoadErrorKind::Secure: return Kind::Secure;
    case LoadErrorKind::Unsupported: return Kind::Unsupported;
    case LoadErrorKind::Other: return Kind::Other;
    }
    return Kind::Other;
}

bool is_real_address(std::string_view address) { return !address.empty() && address != "about:blank"; }

void Tab::report(bool now_loading, double fraction) const
{
    progress.set(progress.get_untracked().report(now_loading, fraction));
}

void Tab::load(std::string_view address) const
{
    std::string mapped = zubapp::fixtures::to_physical(address);
    // A load that has shown nothing yet (stopped, or followed by another)
    // left the same page as the one before it.
    if (!*left)
        *left = Left { url.get_untracked(), start_page.get_untracked() };
    zub_reactive::batch([&] {
        if (start_page.get_untracked() && !is_real_address(url.get_untracked()))
            back_to_start.set(true);
        start_page.set(false);
        finding.set(false);
        error.set(std::nullopt);
        restore_scroll.set(0.0);
        http_fallback.set(std::nullopt);
        url.set(std::move(mapped));
        report(true, 0.0);
        count_navigation(*this);
    });
    // The same way in whether the tab has a web view or not: a view there is
    // hears the trigger, a view built now for the tab loads `url` as it is built.
    if (!live.get_untracked())
        live.set(true);
    load_trigger.notify();
}

bool Tab::stay_for_download(std::string_view address) const
{
    // Only the tab's own load: a frame's file or a link's download leaves
    // the address alone.
    if (!*left || url.get_untracked() != zubapp::fixtures::to_physical(address))
        return false;
    Left before = std::move(**left);
    left->reset();
    zub_reactive::batch([&] {
        url.set(std::move(before.url));
        start_page.set(before.start_page);
    });
    return true;
}

void Tab::wake() const
{
    if (live.get_untracked() || !is_real_address(url.get_untracked()) || start_page.get_untracked())
        return;
    zub_reactive::batch([&] {
        error.set(std::nullopt);
        viewed.set(clock::now_ms());
        report(true, 0.0);
        count_navigation(*this);
        live.set(true);
    });
}

void Tab::unload() const
{
    if (!live.get_untracked())
        return;
    zub_reactive::batch([&] {
        restore_scroll.set(scroll.get_untracked().offset);
        live.set(false);
        page_back.set(false);
        page_forward.set(false);
        finding.set(false);
        progress.set(LoadProgress {});
    });
}

void Tab::go_back() const
{
    if (start_page.get_untracked())
        return;
    error.set(std::nullopt);
    if (page_back.get_untracked() || !back_to_start.get_untracked()) {
        back_trigger.notify();
        count_navigation(*this);
        return;
    }
    zub_core::present::task(back_or_start(*this));
}

void Tab::go_forward() const
{
    if (start_page.get_untracked() && is_real_address(url.get_untracked())) {
        start_page.set(false);
        wake();
        return;
    }
    error.set(std::nullopt);
    forward_trigger.notify();
    count_navigation(*this);
}

namespace {

void reload_with(const Tab& tab, const Trigger& trigger)
{
    if (tab.start_page.get_untracked())
        return;
    tab.error.set(std::nullopt);
    trigger.notify();
    tab.report(true, 0.0);
    count_navigation(tab);
}

} // namespace

void Tab::reload_or_stop() const
{
    if (progress.get_untracked().loading) {
        stop_trigger.notify();
        report(false, 1.0);
        return;
    }
    reload_with(*this, reload_trigger);
}

void Tab::reload_from_origin() const { reload_with(*this, reload_from_origin_trigger); }

void Tab::retry() const
{
    auto failed = error.get_untracked();
    if (!failed)
        return;
    if (live.get_untracked() && !failed->url.empty()) {
        load(failed->url);
        return;
    }
    error.set(std::nullopt);
    wake();
}

void Tab::set_zoom(std::int64_t requested) const
{
    std::int64_t clamped = std::clamp(requested, MIN_ZOOM, MAX_ZOOM);
    zoom.set(clamped);
    // A private tab leaves no trace, not even the zoom of a site it visited.
    if (is_private)
        return;
    if (auto site = velto_model::address::site(url_untracked()))
        settings::remember_site_zoom(*site, clamped);
}

std::string tab_label(std::string_view address, bool start_page, std::string_view title, bool is_private)
{
    if (!start_page && is_real_address(address)) {
        if (!text::is_blank(title))
            return velto_model::title::shown(title);
        return velto_model::address::display(address, velto_model::address::DisplayForm::Short);
    }
    return zub_localization_ui::tr(is_private ? "private_tab" : "new_tab").format();
}

std::string Tab::label() const
{
    std::string address = url_tracked();
    // Off a page the title is not read: what shows the label does not follow it there.
    if (start_page.get() || !is_real_address(address))
        return tab_label(address, true, {}, is_private);
    return tab_label(address, false, title.get(), is_private);
}

std::string Tab::url_tracked() const
{
    std::string stored = url.get();
    return zubapp::fixtures::to_logical(stored);
}

std::string Tab::url_untracked() const
{
    std::string stored = url.get_untracked();
    return zubapp::fixtures::to_logical(stored);
}

bool Tab::can_go_back() const
{
    if (start_page.get())
        return false;
    if (page_back.get())
        return true;
    return back_to_start.get();
}

bool Tab::can_go_forward() const
{
    if (page_forward.get())
        return true;
    if (start_page.get())
        return is_real_address(url.get());
    return false;
}

bool Tab::has_page() const { return !start_page.get() && is_real_address(url.get()); }

bool Tab::loading() const { return progress.get().loading; }

} // namespace zubapp::browser
