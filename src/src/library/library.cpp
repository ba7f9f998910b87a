#include <zubapp/library.hpp>

#include <optional>

#include <fmt/core.h>

#include <velto_model/address.hpp>
#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_core/present/present.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/resource.hpp>
#include <zub_pieces/dialogs/dialogs.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/res.hpp>
#include <zubapp/settings.hpp>

#include "library/follow_up.hpp"
#include "library/snapshot.hpp"

namespace zubapp::library {

namespace {

constexpr std::string_view TARGET = "zubapp::library";

zub_reactive::Signal<std::uint64_t> version_signal()
{
    // Per thread; only the main thread's is used.
    thread_local std::optional<zub_reactive::Signal<std::uint64_t>> signal;
    if (!signal || !signal->is_live())
        signal = zub_reactive::Signal<std::uint64_t>::global(0);
    return *signal;
}

} // namespace

std::optional<Pane> Pane::from_index(std::size_t index)
{
    switch (index) {
    case Bookmarks: return Pane(Bookmarks);
    case History: return Pane(History);
    case Downloads: return Pane(Downloads);
    default: return std::nullopt;
    }
}

std::string_view Pane::key() const
{
    switch (m_value) {
    case Bookmarks: return "bookmarks";
    case History: return "history";
    case Downloads: return "downloads";
    }
    return "bookmarks";
}

std::string_view Pane::title_key() const { return key(); }

std::string_view Pane::search_placeholder_key() const
{
    switch (m_value) {
    case Bookmarks: return "search_bookmarks";
    case History: return "search_history";
    case Downloads: return "search_downloads";
    }
    return "search_bookmarks";
}

std::uint64_t version() { return version_signal().get(); }

void changed()
{
    version_signal().update([](std::uint64_t& v) { ++v; });
}

void toggle_bookmark(std::string address, std::string title)
{
    detail::write_then<bool>(
        [address = std::move(address), title = std::move(title)](store::ModelContainer& c) -> store::DbResult<bool> {
            auto existing = ZUB_TRY(store::bookmark_for(c, address));
            if (!existing) {
                ZUB_TRY(store::add_bookmark(c, address, title, clock::now_ms()));
                return true;
            }
            ZUB_TRY(c.remove<store::Bookmark>(existing->id));
            ZUB_TRY(c.save());
            return false;
        },
        [](const store::DbResult<bool>& result) {
            if (result.is_error())
                zub_base::log::write(zub_base::log::Level::Error, TARGET,
                                     fmt::format("changing a bookmark failed: {}", result.error().display()));
        });
}

void move_bookmark(std::uint64_t id, std::size_t index)
{
    detail::write_then<bool>(
        [id, index](store::ModelContainer& c) -> store::DbResult<bool> {
            ZUB_TRY(store::move_bookmark(c, id, index));
            return true;
        },
        [](const store::DbResult<bool>&) {});
}

void remove_bookmark(std::uint64_t id)
{
    detail::write_then<bool>(
        [id](store::ModelContainer& c) -> store::DbResult<bool> {
            ZUB_TRY(store::remove_bookmark(c, id));
            return true;
        },
        [](const store::DbResult<bool>&) {});
}

void delete_history(std::vector<std::uint64_t> ids)
{
    detail::write_then<bool>(
        [ids = std::move(ids)](store::ModelContainer& c) -> store::DbResult<bool> {
            ZUB_TRY(store::delete_pages(c, ids));
            return true;
        },
        [](const store::DbResult<bool>&) {});
}

void choose_clear_range()
{
    using velto_model::history::ClearRange;
    zub_core::present::task([]() -> zub_async::Task<void> {
        // The user picks how much of the history to clear, or cancels.
        auto chosen = co_await zub_pieces::dialogs::alert<ClearRange>(res::str::clear_history_prompt())
                          .message(res::str::clear_history_message())
                          .button(res::str::clear_last_hour(), ClearRange(ClearRange::LastHour))
                          .button(res::str::clear_today(), ClearRange(ClearRange::Today))
                          .button(res::str::clear_two_days(), ClearRange(ClearRange::TwoDays))
                          .destructive(res::str::clear_all_history(), ClearRange(ClearRange::All))
                          .cancel(res::str::cancel())
                          .present();
        // The chosen range is cleared.
        if (chosen)
            settings::clear_history(*chosen);
    }());
}

zub_reactive::Signal<std::vector<store::Bookmark>> bookmarks()
{
    auto target = zub_reactive::Signal<std::vector<store::Bookmark>>::create({});
    detail::snapshot_into(target, [] { return version(); }, [](std::uint64_t) -> store::Job<std::vector<store::Bookmark>> {
        return [](store::ModelContainer& c) { return store::bookmarks(c); };
    });
    return target;
}

bool is_bookmarked(zub_reactive::Signal<std::vector<store::Bookmark>> list, std::string_view address)
{
    auto key = velto_model::address::history_key(address);
    if (!key)
        return false;
    return list.with([&](const std::vector<store::Bookmark>& marks) {
        for (const auto& b : marks)
            if (velto_model::address::history_key(b.url) == key)
                return true;
        return false;
    });
}

} // namespace zubapp::library
