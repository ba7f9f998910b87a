#include <zub_persistence/live_query.hpp>

#include <algorithm>
#include <unordered_set>

namespace zub_persistence {

ResultSet ResultSet::create(Fetch fetch)
{
    ResultSet r;
    r.deps = fetch.dependencies();
    r.fetch = std::move(fetch);
    return r;
}

namespace {
using Keys = std::vector<std::uint64_t>;

std::size_t position(const Keys& list, std::uint64_t key) { return static_cast<std::size_t>(std::find(list.begin(), list.end(), key) - list.begin()); }

Keys moved(Keys list, std::size_t from, std::size_t to)
{
    std::uint64_t key = list[from];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(to, list.size())), key);
    return list;
}
} // namespace

QueryEvents ResultSet::adopt(std::vector<std::uint64_t> new_ids)
{
    if (new_ids == ids)
        return QueryEvents { QueryEvents::Unchanged {} };
    Keys old = std::exchange(ids, std::move(new_ids));
    const Keys& now = ids;
    std::unordered_set<std::uint64_t> in_old(old.begin(), old.end()), in_new(now.begin(), now.end());
    std::vector<RowEvent> events;
    const QueryEvents reload { QueryEvents::Reload {} };

    // Removals, from the back, so that each index holds when applied in order.
    for (std::size_t i = old.size(); i-- > 0;)
        if (!in_new.count(old[i]))
            events.push_back(RowEvent { RowEvent::Removed { i, old[i] } });

    Keys old_survivors, new_survivors;
    for (auto k : old)
        if (in_new.count(k))
            old_survivors.push_back(k);
    for (auto k : now)
        if (in_old.count(k))
            new_survivors.push_back(k);

    // At most one move; anything more general is a reload.
    if (old_survivors != new_survivors) {
        std::size_t k = 0;
        while (old_survivors[k] == new_survivors[k])
            ++k;
        std::uint64_t m = old_survivors[k];
        std::size_t j = position(new_survivors, m);
        if (moved(old_survivors, k, j) == new_survivors) {
            events.push_back(RowEvent { RowEvent::Moved { k, j, m } });
        } else {
            std::uint64_t n = new_survivors[k];
            std::size_t a = position(old_survivors, n);
            if (moved(old_survivors, a, k) != new_survivors)
                return reload;
            events.push_back(RowEvent { RowEvent::Moved { a, k, n } });
        }
    }

    Keys working = std::move(new_survivors);
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (in_old.count(now[i]))
            continue;
        if (i > working.size())
            return reload;
        events.push_back(RowEvent { RowEvent::Inserted { i, now[i] } });
        working.insert(working.begin() + static_cast<std::ptrdiff_t>(i), now[i]);
    }
    if (working != now)
        return reload;
    return QueryEvents { QueryEvents::Changes { std::move(events) } };
}

} // namespace zub_persistence
