#pragma once

// What the persistence engine needs of the model store, declared here so the
// engine does not depend on the store's implementation: row keys and their
// handles, change records, the thread's change sinks and change author, and a
// typed store per record type. The record-type bindings implement these over
// the model store; tests use small stand-ins.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_persistence/function_ref.hpp>
#include <zub_persistence/value.hpp>

namespace zub_persistence {

// A record key: an integer, a 128-bit value, a text, or a pair of numbers.
struct KeyPair {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const KeyPair&) const = default;
};
__extension__ typedef unsigned __int128 Uint128;
struct Key128 {
    Uint128 value = 0;
    bool operator==(const Key128&) const = default;
};
using RowKey = std::variant<std::uint64_t, Key128, std::string, KeyPair>;

inline constexpr std::uint64_t WIDE_KEY_BIT = std::uint64_t(1) << 63;
// The change path component that stands for "all rows of the store".
inline constexpr std::uint64_t ALL_ROWS = ~std::uint64_t(0);

// The process-wide table of keys that are not small integers.
class KeyRegistry {
public:
    virtual ~KeyRegistry() = default;
    virtual std::uint64_t handle(const RowKey& key) = 0;
    virtual std::optional<RowKey> of_handle(std::uint64_t handle) const = 0;
};

// Installs the registry that resolves wide keys; without one only integer
// keys below 2^63 resolve. The registry must outlive every caller.
void set_key_registry(KeyRegistry* registry);
KeyRegistry* key_registry();

// A key's handle: an integer below 2^63 is its own handle; a larger integer has none.
std::optional<std::uint64_t> key_handle(const RowKey& key);
std::optional<RowKey> key_of_handle(std::uint64_t handle);

enum class Op : std::uint8_t { Set, Insert, Delete, Move };

// One announced change: path (store number, row key, field), label, author.
struct Change {
    std::vector<std::uint64_t> path;
    std::string label;
    Op op = Op::Set;
    std::optional<std::string> author;
};

using ChangeSink = std::function<void(const Change&)>;

// The thread's change announcements as the container sees them.
class ChangeHub {
public:
    virtual ~ChangeHub() = default;
    virtual std::uint64_t install_change_sink(ChangeSink sink) = 0;
    virtual void remove_change_sink(std::uint64_t number) = 0;
    // Runs `body` with the thread's change author set, restoring it afterwards.
    virtual void with_author(std::string_view author, zub_base::UniqueFunction<void()> body) = 0;
    // Whether change records must carry the changed values right now.
    virtual bool values_wanted() const = 0;
    // Announces a set without values on a path, waking its readers; and
    // makes the running reaction a reader of a path.
    virtual void announce_set(const std::vector<std::uint64_t>& path, std::string_view label) = 0;
    virtual void track(const std::vector<std::uint64_t>& path) = 0;
};

// The hub of the calling thread, or null when none is installed (then the
// container installs no sink and announces nothing under an author).
void set_thread_change_hub(std::shared_ptr<ChangeHub> hub);
ChangeHub* thread_change_hub();
std::shared_ptr<ChangeHub> thread_change_hub_shared();

// An undo stack as the engine passes it through to a store.
class UndoTarget {
public:
    virtual ~UndoTarget() = default;
};

// The typed store of one record type, as the container reaches it. Reads
// never track; writes that the engine makes announce through the store.
template <class T>
class TypedStore {
public:
    virtual ~TypedStore() = default;
    virtual std::uint64_t number() const = 0;
    // The record's key handle.
    virtual std::uint64_t key_of(const T& record) const = 0;
    virtual bool is_resident(std::uint64_t key) const = 0;
    virtual std::optional<T> get(std::uint64_t key) const = 0;
    // Calls `reader` with the resident record, without copying it where the
    // store can; answers whether the key was resident.
    virtual bool read(std::uint64_t key, FunctionRef<void(const T&)> reader) const
    {
        auto record = get(key);
        if (record)
            reader(*record);
        return record.has_value();
    }
    virtual std::vector<std::pair<std::uint64_t, T>> records() const = 0;
    virtual std::vector<std::uint64_t> keys() const = 0;
    virtual std::size_t len() const = 0;
    // Structural changes, announced with the thread's current author.
    virtual void insert(std::uint64_t key, T record, std::string_view label) = 0;
    virtual void remove(std::uint64_t key, std::string_view label) = 0;
    // Replaces a resident record and announces one set per named field.
    virtual void replace(std::uint64_t key, T record, const std::vector<std::string_view>& fields) = 0;
    // Unannounced bulk loading and eviction.
    virtual void populate(std::vector<T> records) = 0;
    virtual std::size_t depopulate_many(const std::vector<std::uint64_t>& keys) = 0;
    virtual bool is_observed(std::uint64_t key) const = 0;
    virtual void dispose_contents() = 0;
    virtual void watch_undo(UndoTarget& undo) = 0;
};

template <class T>
using StoreFactory = std::function<std::shared_ptr<TypedStore<T>>()>;

} // namespace zub_persistence
