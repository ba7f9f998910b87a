#include <zub_url/form.hpp>

#include <zub_base/utf8.hpp>
#include <zub_url/percent_encoding.hpp>

#include <algorithm>

namespace zub_url {
namespace {

std::string decode_part(std::string_view part)
{
    std::string plus_as_space(part);
    std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
    std::string decoded = percent_decode(plus_as_space);
    if (!zub_base::utf8::is_valid(decoded))
        return zub_base::utf8::make_valid(decoded);
    return decoded;
}

} // namespace

FormEntries parse_form(std::string_view input)
{
    FormEntries entries;
    std::size_t start = 0;
    while (start <= input.size()) {
        auto amp = input.find('&', start);
        auto piece = input.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            std::string_view name = piece.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view {} : piece.substr(eq + 1);
            entries.emplace_back(decode_part(name), decode_part(value));
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return entries;
}

std::string serialize_form(const FormEntries& entries, TextEncoding encoding)
{
    std::string out;
    for (const auto& [name, value] : entries) {
        if (!out.empty())
            out.push_back('&');
        append_percent_encoded(out, name, EncodeSet::Form, encoding, SpaceAsPlus::Yes);
        out.push_back('=');
        append_percent_encoded(out, value, EncodeSet::Form, encoding, SpaceAsPlus::Yes);
    }
    return out;
}

} // namespace zub_url
