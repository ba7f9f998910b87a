#pragma once

#include <cstdint>
#include <string_view>

namespace zub_persistence::detail {

// The third component of a field path: a relation name hashes like a field
// name, so both share the record's path space.
constexpr std::uint64_t field_hash(std::string_view label)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : label) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x1000000001b3ull;
    }
    return h;
}

} // namespace zub_persistence::detail
