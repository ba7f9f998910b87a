// The row states of a dirty state: an array of entries and an open-addressing index over it.

#include <atomic>
#include <limits>
#include <random>

#include <zub_base/memory.hpp>
#include <zub_base/panic.hpp>
#include <zub_persistence/container.hpp>

namespace zub_persistence {

namespace {

constexpr std::size_t MIN_SLOTS = 16;

// Every instance hashes differently, so that no set of row keys chosen in
// advance can pile up in one run of slots.
std::uint64_t next_seed()
{
    static const std::uint64_t base = [] {
        std::random_device device;
        return (std::uint64_t { device() } << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter { 0 };
    return base + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
}

std::uint64_t mix(const RowId& id, std::uint64_t seed)
{
    std::uint64_t x = id.row + seed + id.store * 0xD6E8FEB86659FD93ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

RowStates::RowStates() : m_seed(next_seed()) {}

std::size_t RowStates::slot_of(const RowId& id) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(mix(id, m_seed)) & mask;
    while (m_slots[at] != 0 && m_entries[m_slots[at] - 1].first != id)
        at = (at + 1) & mask;
    return at;
}

RowStates::iterator RowStates::find(const RowId& id)
{
    if (m_slots.empty())
        return end();
    std::uint32_t entry = m_slots[slot_of(id)];
    return entry == 0 ? end() : m_entries.begin() + (entry - 1);
}

RowStates::const_iterator RowStates::find(const RowId& id) const
{
    if (m_slots.empty())
        return end();
    std::uint32_t entry = m_slots[slot_of(id)];
    return entry == 0 ? end() : m_entries.begin() + (entry - 1);
}

std::pair<RowStates::iterator, bool> RowStates::emplace(const RowId& id, DirtyRow row)
{
    // At most half the slots are taken, so runs stay short.
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow_index();
    std::size_t at = slot_of(id);
    if (m_slots[at] != 0)
        return { m_entries.begin() + (m_slots[at] - 1), false };
    if (m_entries.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        zub_base::fatal("zub_persistence", "too many dirty rows for one save");
    zub_base::memory::make_room(m_entries);
    m_entries.emplace_back(id, std::move(row));
    m_slots[at] = static_cast<std::uint32_t>(m_entries.size());
    return { m_entries.end() - 1, true };
}

void RowStates::grow_index()
{
    std::size_t size = std::max(MIN_SLOTS, m_slots.size() * 2);
    while (size < (m_entries.size() + 1) * 2)
        size *= 2;
    m_slots.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        std::size_t at = static_cast<std::size_t>(mix(m_entries[i].first, m_seed)) & mask;
        while (m_slots[at] != 0)
            at = (at + 1) & mask;
        m_slots[at] = static_cast<std::uint32_t>(i + 1);
    }
}

} // namespace zub_persistence
