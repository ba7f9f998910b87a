#include <zub_persistence/blob.hpp>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace zub_persistence {

std::string Blob::debug() const { return m_pending ? fmt::format("Blob(pending {} bytes)", m_pending->size()) : std::string("Blob(stored)"); }

bool Blob::operator==(const Blob& other) const
{
    if (!m_pending || !other.m_pending)
        return !m_pending && !other.m_pending;
    return *m_pending == *other.m_pending;
}

std::size_t BlobKeyHash::operator()(const BlobKey& k) const
{
    std::size_t h = std::hash<std::uint64_t>()(k.store);
    h = h * 31 + std::hash<std::uint64_t>()(k.row);
    return h * 31 + std::hash<std::string>()(k.column);
}

SharedBytes BlobMemo::get(const BlobKey& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    auto pos = std::find(m_order.begin(), m_order.end(), key);
    if (pos != m_order.end()) {
        m_order.erase(pos);
        m_order.push_back(key);
    }
    return it->second;
}

void BlobMemo::insert(const BlobKey& key, SharedBytes bytes, std::uint64_t budget)
{
    forget_one(key);
    if (!bytes || bytes->size() > budget)
        return;
    m_total += bytes->size();
    m_entries.emplace(key, std::move(bytes));
    m_order.push_back(key);
    shrink_to(budget);
}

void BlobMemo::shrink_to(std::uint64_t budget)
{
    while (m_total > budget && !m_order.empty()) {
        auto it = m_entries.find(m_order.front());
        if (it != m_entries.end()) {
            m_total -= it->second->size();
            m_entries.erase(it);
        }
        m_order.pop_front();
    }
}

void BlobMemo::forget_one(const BlobKey& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_total -= it->second->size();
    m_entries.erase(it);
    auto pos = std::find(m_order.begin(), m_order.end(), key);
    if (pos != m_order.end())
        m_order.erase(pos);
}

void BlobMemo::forget_row(std::uint64_t store, std::uint64_t row)
{
    std::vector<BlobKey> keys;
    for (const auto& [k, v] : m_entries)
        if (k.store == store && k.row == row)
            keys.push_back(k);
    for (const auto& k : keys)
        forget_one(k);
}

void BlobMemo::forget_store(std::uint64_t store)
{
    std::vector<BlobKey> keys;
    for (const auto& [k, v] : m_entries)
        if (k.store == store)
            keys.push_back(k);
    for (const auto& k : keys)
        forget_one(k);
}

void BlobMemo::clear()
{
    m_entries.clear();
    m_order.clear();
    m_total = 0;
}

Bytes slice(const Bytes& bytes, std::uint64_t start, std::uint64_t end)
{
    std::uint64_t len = bytes.size();
    std::uint64_t from = std::min(start, len);
    std::uint64_t to = std::min(std::max(start, end), len);
    if (to <= from)
        return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

DbResult<std::size_t> BlobReader::read(std::uint8_t* buffer, std::size_t size)
{
    if (!m_length)
        m_length = ZUB_TRY(m_length_fn());
    if (size == 0 || m_position >= *m_length)
        return std::size_t(0);
    std::uint64_t n = std::min<std::uint64_t>({ size, *m_length - m_position, CHUNK });
    Bytes chunk = ZUB_TRY(m_range_fn(m_position, m_position + n));
    std::size_t copied = std::min<std::size_t>(chunk.size(), size);
    if (copied)
        std::memcpy(buffer, chunk.data(), copied);
    m_position += copied;
    return copied;
}

} // namespace zub_persistence
