#pragma once

// Small stand-ins for the model store's key table, change hub and typed
// stores, so the engine can be tested on its own.

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <zub_base/memory.hpp>
#include <zub_persistence/store_seam.hpp>

namespace test_support {

using namespace zub_persistence;

class InternTable final : public KeyRegistry {
public:
    std::uint64_t handle(const RowKey& key) override
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] == key)
                return WIDE_KEY_BIT | i;
        m_keys.push_back(key);
        return WIDE_KEY_BIT | (m_keys.size() - 1);
    }
    std::optional<RowKey> of_handle(std::uint64_t handle) const override
    {
        std::lock_guard lock(m_mutex);
        auto index = handle & ~WIDE_KEY_BIT;
        if (index >= m_keys.size())
            return std::nullopt;
        return m_keys[index];
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RowKey> m_keys;
};

struct ScopedKeyRegistry {
    InternTable table;
    KeyRegistry* previous = key_registry();
    ScopedKeyRegistry() { set_key_registry(&table); }
    ~ScopedKeyRegistry() { set_key_registry(previous); }
};

} // namespace test_support

namespace test_support {

// The thread's change announcements: sinks, the current author, and whether values are wanted.
class TestHub final : public ChangeHub {
public:
    std::uint64_t install_change_sink(ChangeSink sink) override
    {
        sinks.emplace_back(++next, std::move(sink));
        return next;
    }
    void remove_change_sink(std::uint64_t number) override
    {
        sinks.erase(std::remove_if(sinks.begin(), sinks.end(), [&](const auto& s) { return s.first == number; }), sinks.end());
    }
    void with_author(std::string_view a, zub_base::UniqueFunction<void()> body) override
    {
        auto previous = author;
        author = std::string(a);
        body();
        author = previous;
    }
    bool values_wanted() const override { return wanted; }
    void announce_set(const std::vector<std::uint64_t>& path, std::string_view label) override { announce(path, std::string(label), Op::Set); }
    void track(const std::vector<std::uint64_t>& path) override { tracked.push_back(path); }

    void announce(std::vector<std::uint64_t> path, std::string label, Op op)
    {
        Change c { std::move(path), std::move(label), op, author };
        if (record)
            announced.push_back(c);
        // By index: a sink may install or remove sinks.
        for (std::size_t i = 0; i < sinks.size(); ++i) {
            auto sink = sinks[i].second;
            sink(c);
        }
    }

    std::vector<std::pair<std::uint64_t, ChangeSink>> sinks;
    std::uint64_t next = 0;
    std::optional<std::string> author;
    bool wanted = false;
    bool record = true;
    std::vector<Change> announced;
    std::vector<std::vector<std::uint64_t>> tracked;
};

// Installs a TestHub on this thread for the life of the object.
struct ScopedHub {
    std::shared_ptr<TestHub> hub = std::make_shared<TestHub>();
    ScopedHub() { set_thread_change_hub(hub); }
    ~ScopedHub() { set_thread_change_hub(nullptr); }
    TestHub* operator->() const { return hub.get(); }
};

inline std::atomic<std::uint64_t>& store_counter()
{
    static std::atomic<std::uint64_t> counter { 1000 };
    return counter;
}

// A keyed store of records that announces through the thread's hub.
template <class T>
class TestStore final : public TypedStore<T> {
public:
    std::uint64_t number() const override { return m_number; }
    std::uint64_t key_of(const T& record) const override { return record.key(); }
    bool is_resident(std::uint64_t key) const override { return m_index.count(key) != 0; }
    std::optional<T> get(std::uint64_t key) const override
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        return m_records[it->second];
    }
    bool read(std::uint64_t key, FunctionRef<void(const T&)> reader) const override
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        reader(m_records[it->second]);
        return true;
    }
    std::vector<std::pair<std::uint64_t, T>> records() const override
    {
        std::vector<std::pair<std::uint64_t, T>> out;
        for (const auto& r : m_records)
            out.emplace_back(r.key(), r);
        return out;
    }
    std::vector<std::uint64_t> keys() const override
    {
        std::vector<std::uint64_t> out;
        for (const auto& r : m_records)
            out.push_back(r.key());
        return out;
    }
    std::size_t len() const override { return m_records.size(); }
    void insert(std::uint64_t key, T record, std::string_view label) override
    {
        put(key, std::move(record));
        announce({ m_number, key }, label, Op::Insert);
    }
    void remove(std::uint64_t key, std::string_view label) override
    {
        drop({ key });
        announce({ m_number, key }, label, Op::Delete);
    }
    void replace(std::uint64_t key, T record, const std::vector<std::string_view>& fields) override
    {
        put(key, std::move(record));
        for (auto f : fields)
            announce({ m_number, key, 7 }, f, Op::Set);
    }
    void populate(std::vector<T> records) override
    {
        for (auto& r : records)
            put(r.key(), std::move(r));
    }
    std::size_t depopulate_many(const std::vector<std::uint64_t>& keys) override { return drop(keys); }
    bool is_observed(std::uint64_t key) const override { return observed.count(key) != 0; }
    void dispose_contents() override
    {
        m_records.clear();
        m_index.clear();
    }
    void watch_undo(UndoTarget&) override { ++undo_watches; }

    // An application edit of one field: the record changes and one set is announced.
    template <class F>
    void edit(std::uint64_t key, std::string_view field, F&& change)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return;
        change(m_records[it->second]);
        announce({ m_number, key, 7 }, field, Op::Set);
    }
    void announce_whole() { announce({ m_number }, "", Op::Set); }

    std::unordered_set<std::uint64_t> observed;
    int undo_watches = 0;

private:
    void put(std::uint64_t key, T record)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            m_records[it->second] = std::move(record);
            return;
        }
        m_index[key] = m_records.size();
        zub_base::memory::make_room(m_records);
        m_records.push_back(std::move(record));
    }
    std::size_t drop(const std::vector<std::uint64_t>& keys)
    {
        std::size_t before = m_records.size();
        std::unordered_set<std::uint64_t> gone(keys.begin(), keys.end());
        m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [&](const T& r) { return gone.count(r.key()) != 0; }), m_records.end());
        m_index.clear();
        for (std::size_t i = 0; i < m_records.size(); ++i)
            m_index[m_records[i].key()] = i;
        return before - m_records.size();
    }
    void announce(std::vector<std::uint64_t> path, std::string_view label, Op op)
    {
        if (auto* hub = dynamic_cast<TestHub*>(thread_change_hub()))
            hub->announce(std::move(path), std::string(label), op);
    }

    std::uint64_t m_number = store_counter()++;
    std::vector<T> m_records;
    std::unordered_map<std::uint64_t, std::size_t> m_index;
};

template <class T>
StoreFactory<T> test_store() { return [] { return std::make_shared<TestStore<T>>(); }; }

template <class T>
TestStore<T>& test_store_of(const std::shared_ptr<TypedStore<T>>& store) { return static_cast<TestStore<T>&>(*store); }

} // namespace test_support
