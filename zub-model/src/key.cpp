#include <zub_model/key.hpp>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include <fmt/core.h>

namespace zub_model {

namespace {

struct WideHash {
    std::size_t operator()(const Key& key) const
    {
        return std::visit(
            [](const auto& v) -> std::size_t {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, Key::Str>)
                    return std::hash<std::string_view> {}(*v.text) ^ 0x9e3779b97f4a7c15ull;
                else if constexpr (std::is_same_v<T, Key::Uuid>)
                    return std::hash<std::uint64_t> {}(static_cast<std::uint64_t>(v.value) ^ static_cast<std::uint64_t>(v.value >> 64) * 31);
                else if constexpr (std::is_same_v<T, Key::Pair>)
                    return std::hash<std::uint64_t> {}(v.first * 0x100000001b3ull ^ v.second);
                else
                    return std::hash<std::uint64_t> {}(v.value);
            },
            key.value());
    }
};

struct WideKeys {
    std::shared_mutex lock;
    std::vector<Key> keys;
    std::unordered_map<Key, std::uint64_t, WideHash> index;
};

// Never freed: handles stay valid on every thread for the whole run.
WideKeys& wide_keys()
{
    static auto* table = new WideKeys;
    return *table;
}

} // namespace

std::uint64_t intern_wide(const Key& key)
{
    auto& table = wide_keys();
    {
        std::shared_lock read(table.lock);
        if (auto it = table.index.find(key); it != table.index.end())
            return it->second;
    }
    std::unique_lock write(table.lock);
    if (auto it = table.index.find(key); it != table.index.end())
        return it->second;
    std::uint64_t handle = static_cast<std::uint64_t>(table.keys.size()) | WIDE_BIT;
    table.keys.push_back(key);
    table.index.emplace(key, handle);
    return handle;
}

std::size_t interned_keys()
{
    auto& table = wide_keys();
    std::shared_lock read(table.lock);
    return table.keys.size();
}

std::uint64_t Key::handle() const
{
    if (const auto* i = std::get_if<Int>(&m_value))
        return i->value;
    return intern_wide(*this);
}

std::optional<Key> Key::of_handle(std::uint64_t handle)
{
    if ((handle & WIDE_BIT) == 0)
        return Key::integer(handle);
    auto& table = wide_keys();
    std::shared_lock read(table.lock);
    std::uint64_t index = handle & ~WIDE_BIT;
    if (index >= table.keys.size())
        return std::nullopt;
    return table.keys[static_cast<std::size_t>(index)];
}

std::string Key::to_string() const
{
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Int>) {
                return std::to_string(v.value);
            } else if constexpr (std::is_same_v<T, Str>) {
                return *v.text;
            } else if constexpr (std::is_same_v<T, Pair>) {
                return fmt::format("{}:{}", v.first, v.second);
            } else {
                auto hi = static_cast<std::uint64_t>(v.value >> 64);
                auto lo = static_cast<std::uint64_t>(v.value);
                return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFFF,
                                   lo >> 48, lo & 0xFFFFFFFFFFFFull);
            }
        },
        m_value);
}

} // namespace zub_model
