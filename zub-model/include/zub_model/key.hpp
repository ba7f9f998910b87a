#pragma once

// Record keys and their 64-bit handles. Integer keys stand for themselves;
// UUIDs, texts and pairs are interned process-wide and get handles with the
// top bit set. Fields are addressed by a 64-bit hash of their label.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zub_model {

__extension__ using u128 = unsigned __int128;

inline constexpr std::uint64_t WIDE_BIT = 1ull << 63;

class Key {
public:
    struct Int {
        std::uint64_t value; // below 2^63
        bool operator==(const Int&) const = default;
    };
    struct Uuid {
        u128 value; // big-endian bytes are the UUID's bytes
        bool operator==(const Uuid&) const = default;
    };
    struct Str {
        std::shared_ptr<const std::string> text; // shared, never copied when a key is cloned
        bool operator==(const Str& other) const { return *text == *other.text; }
    };
    struct Pair {
        std::uint64_t first;
        std::uint64_t second;
        bool operator==(const Pair&) const = default;
    };
    using Value = std::variant<Int, Uuid, Str, Pair>;

    Key(Int v) : m_value(v) {}
    Key(Uuid v) : m_value(v) {}
    Key(Str v) : m_value(std::move(v)) {}
    Key(Pair v) : m_value(v) {}

    static Key integer(std::uint64_t value) { return Int { value }; }
    static Key uuid(u128 value) { return Uuid { value }; }
    static Key text(std::string_view text) { return Str { std::make_shared<const std::string>(text) }; }
    static Key pair(std::uint64_t first, std::uint64_t second) { return Pair { first, second }; }

    const Value& value() const { return m_value; }

    // Int gives the integer; the other cases are interned.
    std::uint64_t handle() const;

    // Int for a handle without the top bit; the interned key for one with it;
    // none for an index past the table's end.
    static std::optional<Key> of_handle(std::uint64_t handle);

    // "5", "3:9", the text, or the hyphenated lower-case UUID.
    std::string to_string() const;

    bool operator==(const Key&) const = default;

private:
    Value m_value;
};

// Conversion to Key: texts give a Str with a new shared copy.
inline Key as_key(std::string_view text) { return Key::text(text); }
inline Key as_key(const Key& key) { return key; }

// Interns a non-integer key; two threads interning the same key get one handle.
std::uint64_t intern_wide(const Key& key);

// Number of interned wide keys (diagnostic).
std::size_t interned_keys();

// The field key of a label: the bytes folded from 0xcbf29ce484222325 with
// multiplier 0x1000000001b3. Record types and undo appliers must agree on it.
constexpr std::uint64_t field_key(std::string_view label)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : label) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x1000000001b3ull;
    }
    return h;
}

} // namespace zub_model
