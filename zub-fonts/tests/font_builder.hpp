#pragma once

// Builds small sfnt files in memory: a table directory with a single name
// table, so each test states exactly the records it cares about.

#include <cstdint>
#include <string>
#include <vector>

namespace font_builder {

using Bytes = std::vector<std::uint8_t>;

struct NameRecord {
    std::uint16_t platform;
    std::uint16_t encoding;
    std::uint16_t language;
    std::uint16_t name_id;
    Bytes string; // already encoded
    // When set, the record points here instead of at its own string.
    int offset_override = -1;
    int length_override = -1;
};

inline void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes& out, std::uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

inline Bytes utf16be(const std::u16string& text)
{
    Bytes out;
    for (char16_t c : text)
        put16(out, c);
    return out;
}

inline Bytes latin(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline NameRecord windows(std::uint16_t id, const std::u16string& text, std::uint16_t language = 0x0409)
{
    return { 3, 1, language, id, utf16be(text) };
}

inline NameRecord mac(std::uint16_t id, const std::string& text) { return { 1, 0, 0, id, latin(text) }; }

inline Bytes name_table(const std::vector<NameRecord>& records)
{
    Bytes storage;
    Bytes out;
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(records.size()));
    put16(out, static_cast<std::uint32_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        put16(out, r.platform);
        put16(out, r.encoding);
        put16(out, r.language);
        put16(out, r.name_id);
        put16(out, r.length_override >= 0 ? static_cast<std::uint32_t>(r.length_override)
                                           : static_cast<std::uint32_t>(r.string.size()));
        put16(out, r.offset_override >= 0 ? static_cast<std::uint32_t>(r.offset_override)
                                          : static_cast<std::uint32_t>(storage.size()));
        storage.insert(storage.end(), r.string.begin(), r.string.end());
    }
    out.insert(out.end(), storage.begin(), storage.end());
    return out;
}

// One font at `base` within a larger buffer: version, one or more tables.
inline Bytes font(const Bytes& name, std::uint32_t version = 0x00010000, std::uint32_t base = 0)
{
    Bytes out;
    put32(out, version);
    put16(out, 2); // a dummy table first, so the walk has to skip one
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    std::uint32_t data_start = base + 12 + 2 * 16;
    const char head[] = "head";
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(head[i]));
    put32(out, 0);
    put32(out, data_start);
    put32(out, 4);
    const char tag[] = "name";
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
    put32(out, 0);
    put32(out, data_start + 4);
    put32(out, static_cast<std::uint32_t>(name.size()));
    put32(out, 0xDEADBEEF); // the dummy table's bytes
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

inline Bytes collection(const Bytes& first_name, const Bytes& second_name)
{
    Bytes out = latin("ttcf");
    put32(out, 0x00010000);
    put32(out, 2);
    std::uint32_t first = 20;
    Bytes a = font(first_name, 0x00010000, first);
    std::uint32_t second = first + static_cast<std::uint32_t>(a.size());
    put32(out, first);
    put32(out, second);
    out.insert(out.end(), a.begin(), a.end());
    Bytes b = font(second_name, 0x00010000, second);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace font_builder
