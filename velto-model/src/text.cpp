#include "text.hpp"

#include "bytes8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <zub_base/utf8.hpp>

#include <bit>
#include <cstdint>
#include <cstring>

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

namespace {

// The search of ascii_folded_contains, which also gathers every byte it
// reads into `seen` when it does not find the word, so that the caller
// learns whether the text is ASCII.
bool folded_find(std::string_view text, std::string_view word, std::uint64_t& seen)
{
    std::size_t n = word.size();
    if (n == 0)
        return true;
    const char* p = text.data();
    std::size_t size = text.size();
    auto missed = [&] {
        if (!is_ascii(text))
            seen |= bytes8::HIGH;
        return false;
    };
    if (n > size)
        return missed();
    std::size_t last = size - n;
    auto matches_at = [&](std::size_t at) {
        for (std::size_t k = 1; k + 1 < n; ++k)
            if (ascii_lower(p[at + k]) != word[k])
                return false;
        return true;
    };
    // The start positions i + k, for the bytes k of `positions`, whose first
    // and last bytes match are checked in full.
    auto check = [&](std::size_t i, std::uint64_t front, std::uint64_t back, std::uint64_t positions) {
        std::uint64_t hits = bytes8::equal_bytes(bytes8::lower(front), static_cast<unsigned char>(word.front()))
            & bytes8::equal_bytes(bytes8::lower(back), static_cast<unsigned char>(word.back())) & positions;
        while (hits) {
            if (matches_at(i + bytes8::first_byte(hits)))
                return true;
            hits &= hits - 1;
        }
        return false;
    };
    if (last < 7) {
        // At most seven start positions, in one step.
        if (size < 8) {
            for (std::size_t at = 0; at <= last; ++at)
                if (ascii_lower(p[at]) == word.front() && ascii_lower(p[at + n - 1]) == word.back() && matches_at(at))
                    return true;
            return missed();
        }
        std::uint64_t positions = ~std::uint64_t { 0 } >> (8 * (7 - last));
        std::uint64_t front = bytes8::load(p);
        std::uint64_t tail = bytes8::load(p + size - 8);
        // The bytes from n - 1 on, the last ones of the text.
        std::uint64_t back = tail >> (8 * (7 - last));
        if (check(0, front, back, positions))
            return true;
        seen |= front | tail;
        for (std::size_t j = 8; j + 8 <= size; j += 8)
            seen |= bytes8::load(p + j);
        return false;
    }
#if defined(__SSE2__)
    if (size >= 16) {
        // Sixteen start positions at once.
        const __m128i front_byte = _mm_set1_epi8(word.front());
        const __m128i back_byte = _mm_set1_epi8(word.back());
        __m128i all = _mm_setzero_si128();
        auto lower = [](__m128i x) {
            __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(('Z' - 'A') ^ 0x80) + 1),
                                           _mm_xor_si128(_mm_sub_epi8(x, _mm_set1_epi8('A')),
                                                         _mm_set1_epi8(static_cast<char>(0x80))));
            return _mm_or_si128(x, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
        };
        auto load = [&all](const char* at) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            all = _mm_or_si128(all, x);
            return x;
        };
        auto first_hits = [&](__m128i x) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lower(x), front_byte)));
        };
        auto last_hits = [&](__m128i x) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lower(x), back_byte)));
        };
        // The start positions i + k, for the bits k of `hits`, checked in full.
        auto check16 = [&](std::size_t i, unsigned hits) {
            while (hits) {
                if (matches_at(i + static_cast<std::size_t>(std::countr_zero(hits))))
                    return true;
                hits &= hits - 1;
            }
            return false;
        };
        if (last < 15) {
            // Every start position in one block: the last bytes of the
            // positions are the last last + 1 bytes of the text.
            unsigned front = first_hits(load(p));
            unsigned back = last_hits(load(p + size - 16)) >> (15 - last);
            if (check16(0, front & back & ((2u << last) - 1)))
                return true;
            if (_mm_movemask_epi8(all))
                seen |= bytes8::HIGH;
            for (std::size_t j = 16; j + 8 <= size; j += 8)
                seen |= bytes8::load(p + j);
            return false;
        }
        // The last block overlaps the one before it.
        auto block16 = [&](std::size_t i) {
            unsigned front = first_hits(load(p + i));
            return check16(i, front & last_hits(load(p + i + n - 1)));
        };
        std::size_t i = 0;
        for (; i + 15 <= last; i += 16)
            if (block16(i))
                return true;
        if (i <= last && block16(last - 15))
            return true;
        if (_mm_movemask_epi8(all))
            seen |= bytes8::HIGH;
        // The blocks read the first size - n + 16 bytes and the last sixteen; a
        // long word leaves bytes between them unread.
        for (std::size_t j = last + 1; j + 8 <= size; j += 8)
            seen |= bytes8::load(p + j);
        return false;
    }
#endif
    // Eight start positions at once.
    auto block = [&](std::size_t i) {
        std::uint64_t front = bytes8::load(p + i);
        std::uint64_t back = bytes8::load(p + i + n - 1);
        seen |= front | back;
        return check(i, front, back, ~std::uint64_t { 0 });
    };
    std::size_t i = 0;
    for (; i + 7 <= last; i += 8)
        if (block(i))
            return true;
    // The last eight positions, overlapping those already seen.
    if (i <= last && block(last - 7))
        return true;
    // The blocks read the first size - n + 8 bytes and the last eight; a
    // long word leaves bytes between them unread.
    for (std::size_t j = last + 1; j + 8 <= size; j += 8)
        seen |= bytes8::load(p + j);
    return false;
}

} // namespace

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
    append_mapped(text, out, [](UChar* dest, int32_t cap, const UChar* src, int32_t len, UErrorCode* status) {
        return u_strToLower(dest, cap, src, len, "", status);
    });
}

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

bool read_decimal(std::string_view text, unsigned long max, unsigned long& value)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    unsigned long v = 0;
    for (char c : text) {
        if (!is_ascii_digit(c))
            return false;
        v = v * 10 + static_cast<unsigned long>(c - '0');
        if (v > max)
            return false;
    }
    value = v;
    return true;
}

} // namespace velto_model::text
