#include <zubapp/store.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include <fmt/core.h>

#include <velto_model/address.hpp>
#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_base/utf8.hpp>
#include <zub_core/present/present.hpp>
#include <zub_persistence/live_query.hpp>
#include <zub_persistence/model_binding.hpp>
#include <zubapp/library.hpp>

#include "lib/text.hpp"
#include "store/search.hpp"
#include "store/search_schema.hpp"

namespace zubapp::store {

using zub_persistence::Fetch;
using zub_persistence::Pred;
using zub_persistence::Sort;

namespace {

// Ids issued in this run, per container and table: a record deleted while it
// held the largest id must not lend that id to the next record, or a list
// still showing the old row would act on the new one.
struct IssuedIds {
    std::mutex mutex;
    std::map<std::weak_ptr<zub_persistence::ContainerInner>, std::map<std::string, std::uint64_t>, std::owner_less<>> marks;
};

IssuedIds& issued()
{
    static auto* ids = new IssuedIds; // leaked: worker threads may outlive static destruction
    return *ids;
}

// The new-id rule: one past the largest id in the table, and past every id issued in this run.
DbResult<std::uint64_t> new_id(ModelContainer& c, std::string_view table)
{
    auto largest = ZUB_TRY(c.select_ids_checked(fmt::format("SELECT id FROM {} ORDER BY id DESC LIMIT 1", table), {}));
    std::uint64_t next = largest.empty() ? 1 : largest.front() + 1;
    auto& ids = issued();
    std::lock_guard lock(ids.mutex);
    std::erase_if(ids.marks, [](const auto& entry) { return entry.first.expired(); });
    std::uint64_t& mark = ids.marks[c.weak()][std::string(table)];
    next = std::max(next, mark + 1);
    mark = next;
    return next;
}

template <class T>
DbResult<std::vector<T>> collect(ModelContainer& c, Fetch fetch)
{
    return zub_persistence::install_query<T>(c, std::move(fetch)).try_collect();
}

template <class T>
DbResult<std::vector<T>> collect_raw(ModelContainer& c, std::string sql, std::vector<Value> params)
{
    std::vector<std::string> tables { std::string(T::declaration().table) };
    return zub_persistence::query_raw<T>(c, std::move(sql), std::move(params), std::move(tables)).try_collect();
}

// Sets one field of a stored record; a record that is gone is skipped.
template <auto Member, class T, class V>
DbStatus set_field(ModelContainer& c, std::uint64_t id, V value)
{
    auto elem = ZUB_TRY(c.try_get<T>(id));
    if (!elem)
        return {};
    zub_persistence::model_store_of<T>(c).elem(id).template field<Member>().set(std::move(value));
    return {};
}

std::uint32_t saturate_u32(std::int64_t n)
{
    if (n < 0)
        return 0;
    if (n > std::int64_t { std::numeric_limits<std::uint32_t>::max() })
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(n);
}

std::string key_or_self(std::string_view address)
{
    auto key = velto_model::address::history_key(address);
    return key ? *key : std::string(address);
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix)
{
    while (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

} // namespace

// ---- Candidates

std::optional<std::string> completion_needle(std::string_view typed)
{
    std::string_view t = text::trim(typed);
    while (t.starts_with('?'))
        t.remove_prefix(1);
    std::string lowered = text::lower(t);
    std::string_view word = text::first_word(lowered);
    word = strip_repeated(word, "https://");
    word = strip_repeated(word, "http://");
    word = strip_repeated(word, "www.");
    if (word.empty())
        return std::nullopt;
    return std::string(word);
}

DbResult<std::vector<Candidate>> candidates(ModelContainer& c, std::string_view typed, std::uint64_t limit)
{
    auto needle = completion_needle(typed);
    if (!needle)
        return std::vector<Candidate> {};
    auto pages = ZUB_TRY(detail::history_candidates(c, *needle, limit));
    auto marks = ZUB_TRY(detail::bookmark_candidates(c, *needle, 100));
    return merge(pages, marks);
}

DbResult<std::vector<Candidate>> recent_candidates(ModelContainer& c, std::uint64_t limit)
{
    Fetch fetch = Fetch {}.filter(Pred::all()).sort(Sort::desc("last_visit"));
    fetch.limit = limit;
    auto pages = ZUB_TRY(collect<HistoryPage>(c, std::move(fetch)));
    auto marks = ZUB_TRY(bookmarks(c));
    return merge(pages, marks);
}

std::vector<Candidate> merge(const std::vector<HistoryPage>& history, const std::vector<Bookmark>& marks)
{
    std::vector<Candidate> out;
    out.reserve(history.size() + marks.size());
    for (const auto& p : history)
        out.push_back(Candidate { p.url, p.title, p.last_visit, saturate_u32(p.visits), saturate_u32(p.typed), false });
    for (const auto& b : marks) {
        std::string key = key_or_self(b.url);
        auto found = std::find_if(out.begin(), out.end(), [&](const Candidate& c) { return c.url == key; });
        if (found != out.end()) {
            found->bookmarked = true;
            if (!b.title.empty())
                found->title = b.title;
        } else {
            out.push_back(Candidate { b.url, b.title, 0, 0, 0, true });
        }
    }
    return out;
}

// ---- History

DbResult<std::vector<HistoryPage>> history(ModelContainer& c, std::string_view search, std::uint64_t limit)
{
    std::string needle = text::lower(text::trim(search));
    std::string sql = "SELECT id FROM history";
    std::vector<Value> params;
    // Over the folded text the search rows keep; a needle that text cannot
    // answer for (broken UTF-8, a NUL or a line feed) reads the records.
    const bool plain = !zub_base::utf8::is_valid(needle) || needle.find('\0') != std::string::npos || needle.find('\n') != std::string::npos;
    if (!needle.empty() && !plain)
        return detail::recent_matches(c, needle, limit);
    if (!needle.empty()) {
        sql += " WHERE instr(zub_fold(url), ?) > 0 OR instr(zub_fold(title), ?) > 0";
        params = { Value::text(needle), Value::text(needle) };
    }
    sql += fmt::format(" ORDER BY last_visit DESC, id DESC LIMIT {}", limit);
    return collect_raw<HistoryPage>(c, std::move(sql), std::move(params));
}

DbResult<std::optional<HistoryPage>> page_by_url(ModelContainer& c, std::string_view address)
{
    Fetch fetch = Fetch {}.filter(Pred::eq("url", Value::text(std::string(address))));
    fetch.limit = 1;
    auto found = ZUB_TRY(collect<HistoryPage>(c, std::move(fetch)));
    if (found.empty())
        return std::optional<HistoryPage>();
    return std::optional<HistoryPage>(std::move(found.front()));
}

DbResult<std::uint64_t> record_visit(ModelContainer& c, std::string_view address, std::optional<std::string> title,
                                     bool typed, std::int64_t now)
{
    auto page = ZUB_TRY(page_by_url(c, address));
    if (!page) {
        std::uint64_t id = ZUB_TRY(new_id(c, "history"));
        c.insert(HistoryPage { id, std::string(address), title.value_or(std::string()), 1, typed ? 1 : 0, now, now });
        ZUB_TRY(c.save());
        ZUB_TRY(detail::fold_pending(c));
        return id;
    }
    auto elem = ZUB_TRY(c.try_get<HistoryPage>(page->id));
    if (elem) {
        ZUB_TRY((set_field<&HistoryPage::visits, HistoryPage>(c, page->id, page->visits + 1)));
        if (typed)
            ZUB_TRY((set_field<&HistoryPage::typed, HistoryPage>(c, page->id, page->typed + 1)));
        ZUB_TRY((set_field<&HistoryPage::last_visit, HistoryPage>(c, page->id, now)));
        if (title && *title != page->title)
            ZUB_TRY((set_field<&HistoryPage::title, HistoryPage>(c, page->id, *title)));
    }
    ZUB_TRY(c.save());
    ZUB_TRY(detail::fold_pending(c));
    return page->id;
}

DbStatus set_title(ModelContainer& c, std::string_view address, std::string_view title)
{
    std::string_view trimmed = text::trim(title);
    if (trimmed.empty())
        return {};
    auto page = ZUB_TRY(page_by_url(c, address));
    if (!page)
        return c.save();
    if (page->title != trimmed)
        ZUB_TRY((set_field<&HistoryPage::title, HistoryPage>(c, page->id, std::string(trimmed))));
    ZUB_TRY(c.save());
    return detail::fold_pending(c);
}

DbStatus delete_pages(ModelContainer& c, const std::vector<std::uint64_t>& ids)
{
    for (auto id : ids)
        ZUB_TRY(c.remove<HistoryPage>(id));
    return c.save();
}

DbResult<std::uint64_t> clear_history(ModelContainer& c, std::optional<std::int64_t> since)
{
    Fetch fetch = since ? Fetch {}.filter(Pred::ge("last_visit", Value::integer(*since))) : Fetch {}.filter(Pred::all());
    auto ids = ZUB_TRY(zub_persistence::install_query<HistoryPage>(c, std::move(fetch)).try_ids());
    for (auto id : ids)
        ZUB_TRY(c.remove<HistoryPage>(id));
    ZUB_TRY(c.save());
    return static_cast<std::uint64_t>(ids.size());
}

// ---- Bookmarks

DbResult<std::vector<Bookmark>> bookmarks(ModelContainer& c)
{
    return collect<Bookmark>(c, Fetch {}.filter(Pred::all()).sort(Sort::asc("position")));
}

DbResult<std::optional<Bookmark>> bookmark_for(ModelContainer& c, std::string_view address)
{
    std::string key = key_or_self(address);
    auto all = ZUB_TRY(bookmarks(c));
    for (auto& b : all)
        if (key_or_self(b.url) == key)
            return std::optional<Bookmark>(std::move(b));
    return std::optional<Bookmark>();
}

DbResult<std::uint64_t> add_bookmark(ModelContainer& c, std::string_view address, std::string_view title,
                                     std::int64_t added)
{
    if (auto existing = ZUB_TRY(bookmark_for(c, address)))
        return existing->id;
    auto all = ZUB_TRY(bookmarks(c));
    std::uint64_t id = ZUB_TRY(new_id(c, "bookmarks"));
    std::int64_t position = all.empty() ? 0 : all.back().position + 1;
    c.insert(Bookmark { id, std::string(address), std::string(text::trim(title)), position, added });
    ZUB_TRY(c.save());
    ZUB_TRY(detail::fold_pending(c));
    return id;
}

DbStatus remove_bookmark(ModelContainer& c, std::uint64_t id)
{
    ZUB_TRY(c.remove<Bookmark>(id));
    return c.save();
}

DbStatus move_bookmark(ModelContainer& c, std::uint64_t id, std::size_t index)
{
    auto all = ZUB_TRY(bookmarks(c));
    auto found = std::find_if(all.begin(), all.end(), [&](const Bookmark& b) { return b.id == id; });
    if (found == all.end())
        return {};
    Bookmark moved = std::move(*found);
    all.erase(found);
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), std::move(moved));
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].position != static_cast<std::int64_t>(i))
            ZUB_TRY((set_field<&Bookmark::position, Bookmark>(c, all[i].id, static_cast<std::int64_t>(i))));
    return c.save();
}

} // namespace zubapp::store

namespace zubapp::store {

namespace {

zub_async::Task<void> look_outside(zub_persistence::WorkerRequest<bool> request)
{
    auto changed = co_await request;
    if (changed.is_error())
        zub_base::log::write(zub_base::log::Level::Warn, "zubapp::store",
                             fmt::format("looking for changes made outside failed: {}", changed.error().display()));
    else if (changed.value())
        library::changed();
}

} // namespace

void check_external() { zub_core::present::task(look_outside(worker().check_external())); }

} // namespace zubapp::store
