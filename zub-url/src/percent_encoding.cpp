#include <zub_url/percent_encoding.hpp>

#include "ascii.hpp"
#include "encode_sets.hpp"

namespace zub_url {
bool in_encode_set(EncodeSet set, unsigned char byte)
{
    return detail::encode_table(set)[byte];
}

void append_percent_encoded(std::string& out, std::string_view input, EncodeSet set)
{
    const auto& table = detail::encode_table(set);
    const char* data = input.data();
    const std::size_t n = input.size();
    std::size_t run = 0;
    while (true) {
        std::size_t i = detail::find_marked(table, data, run, n);
        out.append(data + run, i - run);
        if (i == n)
            return;
        detail::append_percent_byte(out, static_cast<unsigned char>(data[i]));
        run = i + 1;
    }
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
