#include "text.hpp"

#include "bytes8.hpp"
#include "folded_find.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <zub_base/utf8.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto_model::text {

namespace utf8 = zub_base::utf8;

bool is_white_space(char32_t cp)
{
    if (cp < 0x80)
        return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alphanumeric(char32_t cp)
{
    auto c = static_cast<UChar32>(cp);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

namespace {

// The start of the code point that ends before `end`.
std::size_t previous_start(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && !utf8::is_char_boundary(text, start))
        --start;
    return start;
}

bool white_at(std::string_view text, std::size_t pos, std::size_t& next)
{
    next = pos;
    auto cp = utf8::decode(text, next);
    return cp && is_white_space(*cp);
}

} // namespace

std::string_view trim(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t next = 0;
    while (begin < text.size() && white_at(text, begin, next))
        begin = next;
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = previous_start(text, end);
        if (!white_at(text, start, next) || next != end)
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool has_white_space(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto cp = utf8::decode(text, pos);
        if (cp && is_white_space(*cp))
            return true;
    }
    return false;
}

namespace {

template <class Map>
void append_mapped(std::string_view text, std::string& out, Map map)
{
    std::u16string source = utf8::to_utf16(text);
    std::u16string mapped(source.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                             static_cast<int32_t>(source.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            mapped.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            break;
        mapped.resize(static_cast<std::size_t>(length));
        out += utf8::from_utf16(mapped);
        return;
    }
    out += text;
}

} // namespace

bool is_ascii(std::string_view text)
{
    std::size_t n = text.size();
    std::uint64_t seen = 0;
    if (n < 8) {
        for (char c : text)
            seen |= static_cast<unsigned char>(c);
        return !(seen & bytes8::HIGH);
    }
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        seen |= bytes8::load(text.data() + i);
    // The last eight bytes, overlapping those already seen.
    seen |= bytes8::load(text.data() + n - 8);
    return !(seen & bytes8::HIGH);
}

bool ascii_folded_starts_with(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != prefix[i])
            return false;
    return true;
}

bool ascii_folded_contains(std::string_view text, std::string_view word)
{
    std::uint64_t seen = 0;
    return folded_find(text, word, seen);
}

Folded folded_search(std::string_view text, std::string_view word)
{
    std::uint64_t seen = 0;
    if (folded_find(text, word, seen))
        return Folded::Found;
    return seen & bytes8::HIGH ? Folded::NotAscii : Folded::Absent;
}

void append_lower(std::string_view text, std::string& out)
{
    std::size_t at = out.size();
    std::size_t n = text.size();
    out.resize(at + n);
    const char* from = text.data();
    char* to = out.data() + at;
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, from + i, 8);
        seen |= x;
        x = bytes8::lower(x);
        std::memcpy(to + i, &x, 8);
    }
    for (; i < n; ++i) {
        auto c = static_cast<unsigned char>(from[i]);
        seen |= c;
        to[i] = ascii_lower(static_cast<char>(c));
    }
    if (!(seen & bytes8::HIGH))
        return;
    out.resize(at);
    if (!detail::append_lower_by_code_point(text, out))
        detail::append_lower_in_context(text, out);
}

namespace detail {

bool append_lower_by_code_point(std::string_view text, std::string& out)
{
    const std::size_t at = out.size();
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            out.push_back(ascii_lower(static_cast<char>(c)));
            ++pos;
            continue;
        }
        std::optional<char32_t> cp = utf8::decode(text, pos);
        // Outside the root locale's one-to-one mappings: capital I with dot
        // lowers to two characters, capital sigma by what surrounds it; and
        // bytes that are not UTF-8 are mended by the conversion.
        if (!cp || *cp == 0x130 || *cp == 0x3A3) {
            out.resize(at);
            return false;
        }
        utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(*cp))));
    }
    return true;
}

void append_lower_in_context(std::string_view text, std::string& out)
{
    append_mapped(text, out, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strToLower(dest, cap, src, len, "", status);
    });
}

} // namespace detail

std::string lower(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    append_lower(text, out);
    return out;
}

std::string upper(std::string_view text)
{
    std::string out;
    append_mapped(text, out, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strToUpper(dest, cap, src, len, "", status);
    });
    return out;
}

std::u16string lower_mapping(char32_t cp)
{
    if (cp < 0x80)
        return std::u16string(1, static_cast<char16_t>(ascii_lower(static_cast<char>(cp))));
    std::u16string source = utf8::to_utf16(utf8::encode(cp));
    UChar mapped[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(mapped, 8, source.data(), static_cast<int32_t>(source.size()), "", &status);
    if (U_FAILURE(status) || length > 8)
        return source;
    return std::u16string(mapped, static_cast<std::size_t>(length));
}

std::string_view strip_repeated(std::string_view text, std::string_view prefix)
{
    while (!prefix.empty() && text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

} // namespace velto_model::text
