#pragma once

// The observable keyed store: one collection of records of one type, keyed
// by each record's handle. Every record and field has a Path; reactions that
// read a path subscribe to it, and a write wakes the written path and its
// ancestors (record, store), never siblings or descendants.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <zub_model/change.hpp>
#include <zub_model/path.hpp>
#include <zub_model/record.hpp>

namespace zub_model {

// Observation, on the calling thread.
void track(const Path& path);
void wake(const Path& path);
std::size_t observed_paths();
bool has_trigger(const Path& path);

namespace detail {
std::uint64_t next_store_key();
// Store bodies live until the process ends; the registry keeps them reachable.
void keep_store_body(const void* body);
void announce_structural(NodeId store_node, std::uint64_t store_key, std::uint64_t handle, const char* label, Op op,
                         SharedValue prior, SharedValue value);
} // namespace detail

// The collection: records in order and an index from handle to position.
template <Identified T>
struct Keyed {
    std::vector<T> items;
    std::unordered_map<std::uint64_t, std::size_t> index;
    bool stale = false;

    Keyed() = default;
    explicit Keyed(std::vector<T> records) : items(std::move(records)) { reindex(); }

    void reindex()
    {
        index.clear();
        index.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            index[static_cast<std::uint64_t>(items[i].handle())] = i;
        stale = false;
    }

    std::optional<T> remove(std::uint64_t handle)
    {
        auto it = index.find(handle);
        if (it == index.end())
            return std::nullopt;
        T out = std::move(items[it->second]);
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(it->second));
        reindex();
        return out;
    }

    const T* find(std::uint64_t handle) const
    {
        auto it = index.find(handle);
        return it == index.end() ? nullptr : &items[it->second];
    }
    T* find(std::uint64_t handle)
    {
        auto it = index.find(handle);
        return it == index.end() ? nullptr : &items[it->second];
    }
    std::optional<std::size_t> position(std::uint64_t handle) const
    {
        auto it = index.find(handle);
        return it == index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }

    std::vector<std::uint64_t> keys() const
    {
        std::vector<std::uint64_t> out;
        out.reserve(items.size());
        for (const T& t : items)
            out.push_back(static_cast<std::uint64_t>(t.handle()));
        return out;
    }
    std::size_t len() const { return items.size(); }
};

template <Identified T>
struct StoreBody {
    std::shared_mutex lock;
    Keyed<T> collection;
    std::atomic<std::uint64_t> version { 0 };
};

template <Identified T>
class Elem;
template <Identified T, class V>
class Field;

// A copyable handle to a store body; bodies live until the process ends.
template <Identified T>
class Store {
public:
    explicit Store(Keyed<T> keyed = {})
        : m_body(new StoreBody<T>) // never freed: any copy of the handle may outlive its creator
        , m_key(detail::next_store_key())
    {
        detail::keep_store_body(m_body);
        m_body->collection = std::move(keyed);
        m_node = intern({ NodeId::root(), m_key });
        pin(m_node);
    }

    std::uint64_t key() const { return m_key; }
    NodeId node() const { return m_node; }
    StoreBody<T>& body() const { return *m_body; }
    std::uint64_t version() const { return m_body->version.load(std::memory_order_acquire); }

    // Bulk loading: no change records, no wakes.
    void populate(std::vector<T> records) const
    {
        {
            std::unique_lock write(m_body->lock);
            auto& c = m_body->collection;
            for (T& r : records) {
                auto h = static_cast<std::uint64_t>(r.handle());
                if (auto it = c.index.find(h); it != c.index.end()) {
                    c.items[it->second] = std::move(r);
                } else {
                    c.index[h] = c.items.size();
                    c.items.push_back(std::move(r));
                }
            }
        }
        m_body->version.fetch_add(1, std::memory_order_acq_rel);
    }

    std::size_t depopulate_many(const std::vector<std::uint64_t>& handles) const
    {
        if (handles.empty())
            return 0;
        std::unordered_set<std::uint64_t> gone(handles.begin(), handles.end());
        std::size_t removed = 0;
        {
            std::unique_lock write(m_body->lock);
            auto& c = m_body->collection;
            c.stale = true;
            std::size_t before = c.items.size();
            std::erase_if(c.items, [&](const T& t) { return gone.count(static_cast<std::uint64_t>(t.handle())) != 0; });
            removed = before - c.items.size();
            c.reindex();
        }
        if (removed > 0)
            m_body->version.fetch_add(1, std::memory_order_acq_rel);
        return removed;
    }

    void dispose_contents() const
    {
        Keyed<T> old;
        {
            std::unique_lock write(m_body->lock);
            std::swap(old, m_body->collection);
        }
        // `old` is dropped here, outside the lock.
    }

    template <class F>
    decltype(auto) with_untracked(F&& f) const
    {
        std::shared_lock read(m_body->lock);
        return std::forward<F>(f)(static_cast<const Keyed<T>&>(m_body->collection));
    }

    std::vector<std::uint64_t> keys() const
    {
        return with_untracked([](const Keyed<T>& c) { return c.keys(); });
    }
    std::size_t len() const
    {
        return with_untracked([](const Keyed<T>& c) { return c.len(); });
    }

    Elem<T> elem(std::uint64_t handle) const;

    bool is_observed(std::uint64_t handle) const
    {
        Path record { m_node, handle };
        if (has_trigger(record))
            return true;
        auto node = lookup(record);
        return node && (interner::holds(*node) > 0 || interner::children(*node) > 0);
    }

    // The structural edit of the persistence layer: `edit` changes the collection
    // (and sets `stale` when the index must be rebuilt). While values are
    // wanted, an insertion carries its new position and a copy of the record, a
    // deletion the removed record and its old position, a move both positions.
    template <class Edit>
    void restructure(const char* label, Op op, std::uint64_t handle, Edit&& edit) const
    {
        bool wanted = values_wanted() && !previewing();
        std::optional<std::size_t> pos_before, pos_after;
        SharedValue copy_before, copy_after;
        {
            std::unique_lock write(m_body->lock);
            auto& c = m_body->collection;
            if (wanted) {
                pos_before = scan(c, handle);
                if (op == Op::Delete)
                    copy_before = indexed_copy(c, handle);
            }
            std::forward<Edit>(edit)(c);
            if (c.stale)
                c.reindex();
            if (wanted) {
                pos_after = scan(c, handle);
                if (op == Op::Insert)
                    copy_after = indexed_copy(c, handle);
            }
        }
        m_body->version.fetch_add(1, std::memory_order_acq_rel);
        SharedValue prior, value;
        if (wanted) {
            auto pos = [](std::optional<std::size_t> p) { return p ? share_value(*p) : SharedValue {}; };
            switch (op) {
            case Op::Insert: value = copy_after, prior = pos(pos_after); break;
            case Op::Delete: prior = copy_before, value = pos(pos_before); break;
            case Op::Move: prior = pos(pos_before), value = pos(pos_after); break;
            case Op::Set: break;
            }
        }
        detail::announce_structural(m_node, m_key, handle, label, op, std::move(prior), std::move(value));
    }

private:
    static std::optional<std::size_t> scan(const Keyed<T>& c, std::uint64_t handle)
    {
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (static_cast<std::uint64_t>(c.items[i].handle()) == handle)
                return i;
        return std::nullopt;
    }
    // A copy of the record the index maps the handle to, when that lies inside the list.
    static SharedValue indexed_copy(const Keyed<T>& c, std::uint64_t handle)
    {
        auto it = c.index.find(handle);
        return it != c.index.end() && it->second < c.items.size() ? share_value(c.items[it->second]) : SharedValue {};
    }

    StoreBody<T>* m_body;
    NodeId m_node;
    std::uint64_t m_key;
};

// One record of a store, addressed but not read.
template <Identified T>
class Elem {
public:
    Elem(StoreBody<T>* body, NodeId node, std::uint64_t key, std::uint64_t handle)
        : m_body(body), m_node(node), m_key(key), m_handle(handle), m_elem_node(intern({ node, handle }))
    {
    }

    std::uint64_t handle() const { return m_handle; }
    NodeId elem_node() const { return m_elem_node; }

    // Runs `f` on the record (or nullptr when absent) under the read lock; registers nothing.
    template <class F>
    decltype(auto) with_value_untracked(F&& f) const
    {
        std::shared_lock read(m_body->lock);
        return std::forward<F>(f)(static_cast<const T*>(m_body->collection.find(m_handle)));
    }

    // The field stored in `Member`, as declared in T's field table.
    template <auto Member>
    auto field() const
    {
        constexpr auto desc = field_desc<Member>();
        static_assert(desc.label != nullptr, "the member is not in the record type's field table");
        using V = typename decltype(desc)::value_type;
        NodeId record = is_current(m_elem_node) ? m_elem_node : intern({ m_node, m_handle });
        return Field<T, V>(m_body, m_node, m_key, m_handle, record, desc.label, desc.member, desc.key);
    }

private:
    StoreBody<T>* m_body;
    NodeId m_node;
    std::uint64_t m_key;
    std::uint64_t m_handle;
    NodeId m_elem_node;
};

template <Identified T>
Elem<T> Store<T>::elem(std::uint64_t handle) const
{
    return Elem<T>(m_body, m_node, m_key, handle);
}

// One field of one record. Reads are tracked per field path; writes replace
// the value, announce a change and wake the field, the record and the store.
template <Identified T, class V>
class Field {
public:
    Field(StoreBody<T>* body, NodeId store_node, std::uint64_t store_key, std::uint64_t handle, NodeId elem_node,
          const char* label, V T::*member, std::uint64_t field_key)
        : m_body(body), m_store_node(store_node), m_store_key(store_key), m_handle(handle), m_elem_node(elem_node)
        , m_label(label), m_member(member), m_path { elem_node, field_key }
    {
    }

    const char* label() const { return m_label; }
    Path path() const { return current_path(); }

    // The value (none when the record is absent), tracked.
    std::optional<V> get() const
    {
        track(current_path());
        return get_untracked();
    }
    std::optional<V> get_untracked() const
    {
        std::shared_lock read(m_body->lock);
        const T* record = m_body->collection.find(m_handle);
        return record ? std::optional<V>(record->*m_member) : std::nullopt;
    }

    template <class Edit>
    void update(Edit&& edit) const
    {
        bool wanted = values_wanted() && !previewing();
        SharedValue prior, value;
        {
            std::unique_lock write(m_body->lock);
            T* record = m_body->collection.find(m_handle);
            if (!record)
                return; // the edit is dropped unapplied; nothing is announced
            if (wanted)
                prior = share_value(record->*m_member);
            std::forward<Edit>(edit)(record->*m_member);
            if (wanted)
                value = share_value(record->*m_member);
        }
        m_body->version.fetch_add(1, std::memory_order_acq_rel);
        Path path = current_path();
        if (previewing()) {
            wake(path);
            return;
        }
        if (recording() || sinks_active()) {
            Change change;
            change.components = { m_store_key, m_handle, m_path.key };
            change.label = m_label;
            change.op = Op::Set;
            change.prior = std::move(prior);
            change.value = std::move(value);
            change.author = current_author();
            feed_sinks(change);
            record_change(change);
        }
        wake(path);
    }

    // The binding operations.
    void set(V v) const
    {
        update([&](V& stored) { stored = std::move(v); });
    }
    V read() const { return get().value_or(V {}); }
    V peek() const { return get_untracked().value_or(V {}); }
    void write(V v) const { set(std::move(v)); }

private:
    Path current_path() const
    {
        if (is_current(m_path.parent))
            return m_path;
        NodeId record = is_current(m_elem_node) ? m_elem_node : intern({ m_store_node, m_handle });
        return { record, m_path.key };
    }

    StoreBody<T>* m_body;
    NodeId m_store_node;
    std::uint64_t m_store_key;
    std::uint64_t m_handle;
    NodeId m_elem_node;
    const char* m_label;
    V T::*m_member;
    Path m_path;
};

} // namespace zub_model
