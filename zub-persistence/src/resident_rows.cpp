// Resident rows: faulting missing rows in by key, re-reading resident rows
// after the file changed, and the per-table cache limit.

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "container_inner.hpp"

namespace zub_persistence {

namespace {

constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > NO_LIMIT - b ? NO_LIMIT : a + b; }

// Reads the rows of `keys`, one statement per chunk; `chunk_done` gets each
// chunk's rows and may stop the walk with an error.
template <class F>
DbStatus read_by_key(ModelContainer& container, const TableHooks& hooks, const std::vector<std::uint64_t>& keys, F&& chunk_done)
{
    KeyClause clause = keys_where_of(hooks);
    std::string head = fmt::format("SELECT {} FROM {} WHERE ", select_list(hooks), hooks.sql_name.sql());
    for (std::size_t at = 0; at < keys.size(); at += KEYS_PER_STATEMENT) {
        std::size_t n = std::min(KEYS_PER_STATEMENT, keys.size() - at);
        std::vector<std::uint64_t> chunk(keys.begin() + static_cast<std::ptrdiff_t>(at), keys.begin() + static_cast<std::ptrdiff_t>(at + n));
        auto [condition, params] = clause(chunk);
        std::vector<ValueRow> rows;
        {
            auto c = container.conn();
            ZUB_TRY(c->query(head + condition, params, [&](const Row& row) { rows.push_back(copy_row(row)); }));
        }
        ZUB_TRY(chunk_done(std::move(rows)));
    }
    return {};
}

} // namespace

KeyClause keys_where_of(const TableHooks& hooks)
{
    if (hooks.key_columns.size() == 1) {
        std::string column = ident(hooks.key_columns.front());
        return [column](const std::vector<std::uint64_t>& keys) {
            std::vector<Value> params;
            params.reserve(keys.size());
            for (auto k : keys)
                params.push_back(key_param(k));
            return std::pair<std::string, std::vector<Value>>(fmt::format("{} IN ({})", column, placeholders(keys.size())), std::move(params));
        };
    }
    auto per_key = hooks.key_filter;
    return [per_key](const std::vector<std::uint64_t>& keys) {
        std::string condition;
        std::vector<Value> params;
        for (auto k : keys) {
            auto [c, p] = per_key(k);
            if (!condition.empty())
                condition += " OR ";
            condition += "(" + c + ")";
            std::move(p.begin(), p.end(), std::back_inserter(params));
        }
        return std::pair<std::string, std::vector<Value>>(std::move(condition), std::move(params));
    };
}

DbStatus ModelContainer::fault_into(std::uint64_t store, const std::vector<std::uint64_t>& keys)
{
    auto hooks = detail::hooks_of(*m_inner, store);
    if (!hooks)
        return {};
    std::vector<std::uint64_t> wanted;
    for (auto k : keys) {
        if (hooks->contains(k))
            continue;
        auto pending = dirty_state_of(store, k);
        if (pending && pending->kind == DirtyRow::Kind::Deleted)
            continue;
        wanted.push_back(k);
    }
    if (wanted.empty())
        return {};
    std::vector<std::uint64_t> loaded;
    ZUB_TRY(read_by_key(*this, *hooks, wanted, [&](std::vector<ValueRow> rows) -> DbStatus {
        auto keys_of_rows = ZUB_TRY(hooks->populate(rows));
        loaded.insert(loaded.end(), keys_of_rows.begin(), keys_of_rows.end());
        return {};
    }));
    // Rows just read are protected from the enforcement they trigger.
    std::unordered_set<std::uint64_t> asked(wanted.begin(), wanted.end());
    std::erase_if(loaded, [&](std::uint64_t k) { return !asked.count(k); });
    enforce_cache_limit(store, loaded, Eviction::WithSlack);
    return {};
}

void ModelContainer::enforce_cache_limit(std::uint64_t store, const std::vector<std::uint64_t>& protected_keys, Eviction mode)
{
    const std::uint64_t limit = m_inner->cache_limit;
    if (limit == NO_LIMIT)
        return;
    auto hooks = detail::hooks_of(*m_inner, store);
    if (!hooks)
        return;
    const std::uint64_t resident = hooks->len();
    std::uint64_t slack = 0;
    if (mode == Eviction::WithSlack) {
        slack = std::clamp<std::uint64_t>(limit / 8, 64, 4096);
        std::optional<std::uint64_t> threshold = eviction_threshold(store);
        if (resident <= (threshold ? *threshold : saturating_add(limit, slack)))
            return;
    } else if (resident <= limit) {
        return;
    }
    auto thresholds = [&] { return m_inner->eviction_thresholds.borrow_mut("the eviction thresholds"); };
    // A table that cannot shrink is not looked at again before it grows this much.
    (*thresholds())[store] = saturating_add(resident, std::max<std::uint64_t>({ slack, resident / 8, 1 }));

    auto keys = hooks->keys();
    std::vector<std::uint64_t> candidates;
    {
        auto dirty = m_inner->dirty.borrow("the dirty state");
        if (std::find(dirty->whole_tables.begin(), dirty->whole_tables.end(), store) != dirty->whole_tables.end())
            return;
        std::unordered_set<std::uint64_t> spared(protected_keys.begin(), protected_keys.end());
        for (auto k : keys)
            if (!spared.count(k) && !dirty->rows.count(RowId { store, k }))
                candidates.push_back(k);
    }
    std::uint64_t excess = keys.size() > limit ? keys.size() - limit : 0;
    std::size_t removed = hooks->evict(candidates, static_cast<std::size_t>(std::min<std::uint64_t>(excess, std::numeric_limits<std::size_t>::max())));
    if (removed > 0) {
        auto blobs = m_inner->blobs.borrow_mut("the blob memo");
        for (auto k : candidates)
            if (!hooks->contains(k))
                blobs->forget_row(store, k);
    }
    std::uint64_t left = resident > removed ? resident - removed : 0;
    (*thresholds())[store] = saturating_add(std::max(limit, left), std::max<std::uint64_t>({ slack, left / 8, 1 }));
}

void ModelContainer::set_cache_limit(std::uint64_t limit)
{
    m_inner->cache_limit = std::max<std::uint64_t>(limit, 1);
    for (auto& [store, hooks] : detail::all_hooks(*m_inner))
        enforce_cache_limit(store, {}, Eviction::Forced);
}

std::uint64_t ModelContainer::cache_limit() const { return m_inner->cache_limit; }

std::optional<std::uint64_t> ModelContainer::eviction_threshold(std::uint64_t store) const
{
    auto thresholds = m_inner->eviction_thresholds.borrow("the eviction thresholds");
    auto it = thresholds->find(store);
    return it == thresholds->end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
}

DbResult<bool> ModelContainer::refresh_resident_in(const std::optional<std::vector<std::string>>& tables)
{
    bool changed = false;
    for (auto& [store, hooks] : detail::all_hooks(*m_inner)) {
        if (tables && std::find(tables->begin(), tables->end(), hooks.table) == tables->end())
            continue;
        m_inner->blobs.borrow_mut("the blob memo")->forget_store(store);
        auto keys = hooks.keys();
        if (keys.empty())
            continue;
        std::vector<ValueRow> rows;
        ZUB_TRY(read_by_key(*this, hooks, keys, [&](std::vector<ValueRow> chunk) -> DbStatus {
            std::move(chunk.begin(), chunk.end(), std::back_inserter(rows));
            return {};
        }));
        // One call for the whole table: a key missing from every chunk is gone from the file.
        if (ZUB_TRY(hooks.refresh(rows)))
            changed = true;
    }
    return changed;
}

} // namespace zub_persistence
