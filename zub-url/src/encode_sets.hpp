#pragma once

// The percent-encode sets as byte tables, for the encoders and the parser's scans.

#include <zub_url/percent_encoding.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace zub_url::detail {

using SetTable = std::array<std::array<bool, 256>, 8>;

constexpr SetTable build_tables()
{
    SetTable tables {};
    auto add = [&](EncodeSet from, std::string_view bytes) {
        for (auto set = static_cast<std::size_t>(from); set < tables.size(); ++set)
            for (char c : bytes)
                tables[set][static_cast<unsigned char>(c)] = true;
    };
    for (std::size_t set = 0; set < tables.size(); ++set) {
        for (unsigned b = 0; b < 0x20; ++b)
            tables[set][b] = true;
        for (unsigned b = 0x7F; b < 0x100; ++b)
            tables[set][b] = true;
    }
    // Fragment and query are siblings: the query set does not contain "`"
    // but does contain "#", so they are filled one by one.
    for (char c : std::string_view(" \"<>`"))
        tables[static_cast<std::size_t>(EncodeSet::Fragment)][static_cast<unsigned char>(c)] = true;
    for (auto set : {EncodeSet::Query, EncodeSet::SpecialQuery, EncodeSet::Path, EncodeSet::Userinfo,
                     EncodeSet::Component, EncodeSet::Form})
        for (char c : std::string_view(" \"#<>"))
            tables[static_cast<std::size_t>(set)][static_cast<unsigned char>(c)] = true;
    tables[static_cast<std::size_t>(EncodeSet::SpecialQuery)][static_cast<unsigned char>('\'')] = true;
    add(EncodeSet::Path, "?^`{}");
    add(EncodeSet::Userinfo, "/:;=@[\\]|");
    add(EncodeSet::Component, "$%&+,");
    add(EncodeSet::Form, "!'()~");
    return tables;
}

inline constexpr SetTable TABLES = build_tables();

inline const std::array<bool, 256>& encode_table(EncodeSet set) { return TABLES[static_cast<std::size_t>(set)]; }


// The first index from `i` on whose byte the table marks, or `n`; four
// bytes a round, since this is where the parser spends its time.
inline std::size_t find_marked(const std::array<bool, 256>& table, const char* data, std::size_t i, std::size_t n)
{
    auto marked = [&](std::size_t at) { return table[static_cast<unsigned char>(data[at])]; };
    for (; i + 4 <= n; i += 4) {
        if (marked(i))
            return i;
        if (marked(i + 1))
            return i + 1;
        if (marked(i + 2))
            return i + 2;
        if (marked(i + 3))
            return i + 3;
    }
    while (i < n && !marked(i))
        ++i;
    return i;
}

} // namespace zub_url::detail
