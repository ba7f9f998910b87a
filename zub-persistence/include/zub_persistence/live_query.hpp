#pragma once

// Live queries: standing questions to one container that stay current as
// rows change. A query holds row keys, never rows; each change of its answer
// bumps a version signal and is recorded as row events. Everything here runs
// on the thread that owns the container.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <zub_persistence/container.hpp>
#include <zub_persistence/query.hpp>

namespace zub_persistence {

struct RowEvent {
    struct Inserted {
        std::size_t index = 0;
        std::uint64_t id = 0;
        bool operator==(const Inserted&) const = default;
    };
    struct Removed {
        std::size_t index = 0;
        std::uint64_t id = 0;
        bool operator==(const Removed&) const = default;
    };
    struct Moved {
        std::size_t from = 0;
        std::size_t to = 0;
        std::uint64_t id = 0;
        bool operator==(const Moved&) const = default;
    };
    std::variant<Inserted, Removed, Moved> event;
    bool operator==(const RowEvent&) const = default;
};

struct QueryEvents {
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    struct Changes {
        std::vector<RowEvent> events;
        bool operator==(const Changes&) const = default;
    };
    struct Reload {
        bool operator==(const Reload&) const = default;
    };
    std::variant<Unchanged, Changes, Reload> value;

    template <class K>
    bool is() const { return std::holds_alternative<K>(value); }
    // Drops pending row events: the consumer must re-read the whole list.
    void reload() { value = Reload {}; }
    bool operator==(const QueryEvents&) const = default;
};

struct ResultSet {
    Fetch fetch;
    std::vector<std::uint64_t> ids;
    Deps deps;

    static ResultSet create(Fetch fetch);
    void reset(std::vector<std::uint64_t> new_ids) { ids = std::move(new_ids); }
    // Takes the new answer and says how it differs from the current one.
    QueryEvents adopt(std::vector<std::uint64_t> new_ids);
};

struct QueryState;

namespace live {
DbResult<std::vector<std::uint64_t>> try_ids(ModelContainer& container, QueryState& state);
DbResult<std::uint64_t> try_count(ModelContainer& container, QueryState& state);
// Hands over the row events recorded since the last call.
QueryEvents take_events(QueryState& state);
std::uint64_t version_untracked(const QueryState& state);
} // namespace live

template <Model T>
class Query {
public:
    Query(std::shared_ptr<QueryState> state, ModelContainer container) : m_state(std::move(state)), m_container(std::move(container)) { }

    DbResult<std::vector<std::uint64_t>> try_ids() const { return live::try_ids(m_container, *m_state); }
    // The current rows, in answer order, faulted in 64 keys at a time.
    DbResult<std::vector<T>> try_collect() const;
    // For a counting query.
    DbResult<std::uint64_t> try_count() const { return live::try_count(m_container, *m_state); }
    QueryEvents take_events() const { return live::take_events(*m_state); }
    std::uint64_t version() const { return live::version_untracked(*m_state); }
    const std::shared_ptr<QueryState>& state() const { return m_state; }

private:
    std::shared_ptr<QueryState> m_state;
    mutable ModelContainer m_container;
};

template <Model T>
Query<T> install_query(ModelContainer& container, Fetch fetch, std::optional<RawQuery> raw = std::nullopt)
{
    auto store = container.cache<T>();
    return Query<T>(container.install_query_state(std::string(T::declaration().table), store->number(), std::move(fetch), std::move(raw), false), container);
}

// A query whose answer is a row count.
template <Model T>
Query<T> install_count(ModelContainer& container, Fetch fetch)
{
    auto store = container.cache<T>();
    return Query<T>(container.install_query_state(std::string(T::declaration().table), store->number(), std::move(fetch), std::nullopt, true), container);
}

template <Model T>
Query<T> query_raw(ModelContainer& container, std::string sql, std::vector<Value> params, std::vector<std::string> tables)
{
    return install_query<T>(container, Fetch {}.filter(Pred::all()), RawQuery { std::move(sql), std::move(params), std::move(tables) });
}

// The typed builder of a record type's query; it owns only the description.
template <Model T>
class QueryBuilder {
public:
    explicit QueryBuilder(ModelContainer& container) : m_container(container) { }
    QueryBuilder&& filter(Pred pred) &&
    {
        m_fetch = std::move(m_fetch).filter(std::move(pred));
        return std::move(*this);
    }
    QueryBuilder&& sort(Sort key) &&
    {
        m_fetch = std::move(m_fetch).sort(key);
        return std::move(*this);
    }
    QueryBuilder&& limit(std::uint64_t n) &&
    {
        m_fetch.limit = n;
        return std::move(*this);
    }
    Fetch fetch() && { return std::move(m_fetch); }
    Query<T> live() && { return install_query<T>(m_container, std::move(m_fetch)); }

private:
    ModelContainer& m_container;
    Fetch m_fetch;
};

template <Model T>
DbResult<std::vector<T>> Query<T>::try_collect() const
{
    std::vector<std::uint64_t> ids = ZUB_TRY(try_ids());
    auto store = m_container.cache<T>();
    const std::uint64_t number = store->number();
    std::vector<T> out;
    out.reserve(ids.size());
    constexpr std::size_t CHUNK = 64;
    for (std::size_t at = 0; at < ids.size(); at += CHUNK) {
        std::vector<std::uint64_t> chunk(ids.begin() + static_cast<std::ptrdiff_t>(at), ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), at + CHUNK)));
        ZUB_TRY(m_container.fault_into(number, chunk));
        for (auto id : chunk) {
            // A row evicted since the chunk came in is faulted in alone.
            if (!store->is_resident(id))
                ZUB_TRY(m_container.fault_into(number, { id }));
            if (auto record = store->get(id))
                out.push_back(std::move(*record));
        }
    }
    return out;
}

} // namespace zub_persistence
