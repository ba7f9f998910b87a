#pragma once

// Small stand-ins for the model store's key table, change hub and typed
// stores, so the engine can be tested on its own.

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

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
