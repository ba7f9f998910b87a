#pragma once

// A growable array of slots addressed by generational keys. Slot 0 is a
// sentinel that is never handed out; a slot's version is odd while occupied.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_base/panic.hpp>

namespace zub_reactive::detail {

template <class T, class Key>
class SlotMap {
public:
    SlotMap() { m_slots.emplace_back(); }

    T* get(Key key) noexcept
    {
        // The count is kept apart: the vector's size divides by the slot size.
        if (key.index >= m_count)
            return nullptr;
        Slot& slot = m_slots[key.index];
        if (slot.version != key.version || (key.version & 1u) == 0)
            return nullptr;
        return &*slot.value;
    }
    bool contains(Key key) const noexcept
    {
        return key.index < m_count && m_slots[key.index].version == key.version && (key.version & 1u) != 0;
    }

    Key insert(T&& value)
    {
        if (m_free_head != 0) {
            std::uint32_t index = m_free_head;
            Slot& slot = m_slots[index];
            m_free_head = slot.next_free;
            slot.value.emplace(std::move(value));
            slot.version += 1;
            return Key { index, slot.version };
        }
        if (m_slots.size() >= 0xFFFF'FFFFu)
            zub_base::panic("zub-reactive: the reactive slot table is full");
        auto index = static_cast<std::uint32_t>(m_slots.size());
        Slot& slot = m_slots.emplace_back();
        m_count = static_cast<std::uint32_t>(m_slots.size());
        slot.version = 1;
        slot.value.emplace(std::move(value));
        return Key { index, 1 };
    }

    // Vacates a live key's slot and hands back what it held.
    T remove(Key key)
    {
        Slot& slot = m_slots[key.index];
        T value = std::move(*slot.value);
        slot.value.reset();
        slot.version += 1;
        slot.next_free = m_free_head;
        m_free_head = key.index;
        return value;
    }

    std::size_t slot_count() const noexcept { return m_slots.size(); }

private:
    // Aligned to the cache line, so that a node's fields fall on the lines
    // its layout plans for them.
    struct alignas(64) Slot {
        std::uint32_t version = 0;
        std::uint32_t next_free = 0;
        std::optional<T> value;
    };
    std::vector<Slot> m_slots;
    std::uint32_t m_count = 1;
    std::uint32_t m_free_head = 0;
};

} // namespace zub_reactive::detail
