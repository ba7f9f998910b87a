#pragma once

// Blob fields whose bytes stay in the file until asked for, and the
// byte-bounded cache of fetched blobs.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <zub_persistence/value.hpp>

namespace zub_persistence {

using SharedBytes = std::shared_ptr<const Bytes>;

// A record field holding a lazily loaded blob: pending bytes not yet written,
// or stored in the file.
class Blob {
public:
    Blob() = default;
    static Blob pending(Bytes bytes) { return Blob(std::make_shared<const Bytes>(std::move(bytes))); }
    static Blob stored() { return Blob(); }

    bool is_pending() const { return m_pending != nullptr; }
    const SharedBytes& pending_bytes() const { return m_pending; }
    std::string debug() const;
    bool operator==(const Blob& other) const;

private:
    explicit Blob(SharedBytes bytes) : m_pending(std::move(bytes)) {}
    SharedBytes m_pending;
};

template <>
struct ColumnValue<Blob> {
    static Value to_sqlite_value(const Blob& b) { return b.is_pending() ? Value::blob(*b.pending_bytes()) : Value(); }
    // Any value reads back as a stored blob; the value is dropped unread.
    static DbResult<Blob> from_sqlite_value(Value) { return Blob::stored(); }
};

struct BlobKey {
    std::uint64_t store = 0;
    std::uint64_t row = 0;
    std::string column;
    bool operator==(const BlobKey&) const = default;
};

struct BlobKeyHash {
    std::size_t operator()(const BlobKey& k) const;
};

class BlobMemo {
public:
    SharedBytes get(const BlobKey& key);
    void insert(const BlobKey& key, SharedBytes bytes, std::uint64_t budget);
    void forget_one(const BlobKey& key);
    void forget_row(std::uint64_t store, std::uint64_t row);
    void forget_store(std::uint64_t store);
    void clear();
    // Evicts least recently used entries until the total fits the budget.
    void shrink_to(std::uint64_t budget);

    std::size_t len() const { return m_entries.size(); }
    std::uint64_t bytes() const { return m_total; }

private:
    std::deque<BlobKey> m_order;
    std::unordered_map<BlobKey, SharedBytes, BlobKeyHash> m_entries;
    std::uint64_t m_total = 0;
};

// A copy of bytes[min(start, len), min(max(start, end), len)).
Bytes slice(const Bytes& bytes, std::uint64_t start, std::uint64_t end);

// Streams one blob in chunks of at most 256 KiB.
class BlobReader {
public:
    using LengthFn = std::function<DbResult<std::uint64_t>()>;
    using RangeFn = std::function<DbResult<Bytes>(std::uint64_t start, std::uint64_t end)>;
    static constexpr std::uint64_t CHUNK = 262144;

    BlobReader(LengthFn length, RangeFn range) : m_length_fn(std::move(length)), m_range_fn(std::move(range)) {}

    // Fills a prefix of the buffer and answers how many bytes it wrote; 0 at the end.
    DbResult<std::size_t> read(std::uint8_t* buffer, std::size_t size);

private:
    LengthFn m_length_fn;
    RangeFn m_range_fn;
    std::optional<std::uint64_t> m_length;
    std::uint64_t m_position = 0;
};

} // namespace zub_persistence
