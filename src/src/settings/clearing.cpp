#include <zubapp/settings.hpp>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_reactive/scope.hpp>
#include <zubapp/browser.hpp>
#include <zubapp/clock.hpp>
#include <zubapp/library.hpp>
#include <zubapp/store.hpp>

#include "browser/windows.hpp"
#include "library/follow_up.hpp"

namespace zubapp::settings {

namespace {

constexpr std::string_view TARGET = "zubapp::settings";

} // namespace

void clear_history(velto_model::history::ClearRange range)
{
    std::int64_t now = clock::now_ms();
    std::optional<std::int64_t> since = range.since(now, clock::utc_offset_secs());
    library::detail::write_then<std::uint64_t>(
        [since](store::ModelContainer& c) { return store::clear_history(c, since); },
        [](const store::DbResult<std::uint64_t>& result) {
            if (result.is_ok())
                zub_base::log::write(zub_base::log::Level::Info, TARGET, fmt::format("cleared {} history pages", result.value()));
            else
                zub_base::log::write(zub_base::log::Level::Error, TARGET, fmt::format("clearing history failed: {}", result.error().display()));
        });
    if (range.value() != velto_model::history::ClearRange::All)
        return;
    // Every window forgets, not only the current one: a closed tab of any
    // window would still name a page of the history just cleared.
    for (const auto& window : browser::detail::open_windows())
        window.forget_closed_tabs();
}

void clear_bookmarks()
{
    library::detail::write_then<bool>(
        [](store::ModelContainer& c) -> store::DbResult<bool> {
            auto all = ZUB_TRY(store::bookmarks(c));
            for (const auto& b : all) {
                ZUB_TRY(c.remove<store::Bookmark>(b.id));
                ZUB_TRY(c.save());
            }
            ZUB_TRY(c.save());
            return true;
        },
        [](const store::DbResult<bool>& result) {
            if (result.is_error())
                zub_base::log::write(zub_base::log::Level::Error, TARGET, fmt::format("clearing bookmarks failed: {}", result.error().display()));
        });
}

} // namespace zubapp::settings
