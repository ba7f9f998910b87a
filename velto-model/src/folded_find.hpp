#pragma once

// The word search under ASCII case folding that completion runs over every
// candidate's title and address on every keystroke, here so that it is
// compiled into the loop that calls it.

#include "bytes8.hpp"
#include "text.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto_model::text {

// The search of ascii_folded_contains, which also gathers every byte it
// reads into `seen` when it does not find the word, so that the caller
// learns whether the text is ASCII.
[[gnu::always_inline]] inline bool folded_find(std::string_view text, std::string_view word, std::uint64_t& seen)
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
            // The bytes between the two blocks.
            for (std::size_t j = 16; j + 16 < size; j += 8)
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

} // namespace velto_model::text
