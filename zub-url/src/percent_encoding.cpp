#include <zub_url/percent_encoding.hpp>

#include "ascii.hpp"

#include <array>

namespace zub_url {
namespace {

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

constexpr SetTable TABLES = build_tables();

} // namespace

bool in_encode_set(EncodeSet set, unsigned char byte)
{
    return TABLES[static_cast<std::size_t>(set)][byte];
}

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set)
{
    const auto& table = TABLES[static_cast<std::size_t>(set)];
    std::size_t run = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto byte = static_cast<unsigned char>(input[i]);
        if (!table[byte])
            continue;
        out.append(input.data() + run, i - run);
        detail::append_percent_byte(out, byte);
        run = i + 1;
    }
    out.append(input.data() + run, input.size() - run);
}

std::string percent_encode(std::string_view input, EncodeSet set)
{
    std::string out;
    out.reserve(input.size());
    append_percent_encoded(out, input, set);
    return out;
}

std::string percent_decode(std::string_view input)
{
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && detail::is_hex_digit(input[i + 1])
            && detail::is_hex_digit(input[i + 2])) {
            out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

} // namespace zub_url
