#include "detail.hpp"

#include <charconv>

#include <zub_base/utf8.hpp>

namespace zub_spec::detail {

namespace {
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
} // namespace

std::string_view trim_white_space(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        auto cp = zub_base::utf8::decode(text, next);
        if (!cp || !is_white_space(*cp))
            break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && !zub_base::utf8::is_char_boundary(text, begin))
            --begin;
        std::size_t next = begin;
        auto cp = zub_base::utf8::decode(text, next);
        if (!cp || next != end || !is_white_space(*cp))
            break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::optional<double> parse_decimal(std::string_view text)
{
    // from_chars takes no leading "+"; accept one, but not before another sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace zub_spec::detail
