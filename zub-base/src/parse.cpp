#include <zub_base/parse.hpp>

namespace zub_base::parse {

namespace {

std::optional<std::uint32_t> base64_digit(char c, Base64 form)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+' || (form == Base64::Lenient && c == '-'))
        return 62;
    if (c == '/' || (form == Base64::Lenient && c == '_'))
        return 63;
    return std::nullopt;
}

} // namespace

std::optional<std::uint16_t> port(std::string_view text)
{
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.size() > 5)
        return std::nullopt;
    return decimal<std::uint16_t>(text);
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text, Base64 form)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || (form == Base64::Standard && c == '\t'))
            continue;
        if (c == '=') {
            if (form == Base64::Standard)
                break;
            continue;
        }
        auto digit = base64_digit(c, form);
        if (!digit)
            return std::nullopt;
        bits = (bits << 6 | *digit) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

} // namespace zub_base::parse
