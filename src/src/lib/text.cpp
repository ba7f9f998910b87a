#include "lib/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace zubapp::text {

namespace {

// The code point at `at` and the offset after it; an invalid byte reads as itself.
std::pair<UChar32, std::size_t> next(std::string_view text, std::size_t at)
{
    UChar32 c = 0;
    std::int32_t i = static_cast<std::int32_t>(at);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<std::int32_t>(text.size()), c);
    return { c, static_cast<std::size_t>(i) };
}

bool white_at(std::string_view text, std::size_t at, std::size_t& after)
{
    auto [c, end] = next(text, at);
    after = end;
    return c >= 0 && u_isUWhiteSpace(c);
}

} // namespace

std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t after = 0;
    while (begin < text.size() && white_at(text, begin, after))
        begin = after;
    std::size_t end = begin;
    std::size_t content_end = begin;
    while (end < text.size()) {
        bool white = white_at(text, end, after);
        end = after;
        if (!white)
            content_end = end;
    }
    return text.substr(begin, content_end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string lower(std::string_view text)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    s.toLower(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string_view first_word(std::string_view text)
{
    std::size_t at = 0;
    std::size_t after = 0;
    while (at < text.size() && white_at(text, at, after))
        at = after;
    std::size_t begin = at;
    while (at < text.size() && !white_at(text, at, after))
        at = after;
    return text.substr(begin, at - begin);
}

std::size_t char_count(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n)
        at = next(text, at).second;
    return n;
}

} // namespace zubapp::text
