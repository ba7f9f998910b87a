#pragma once

// The word search under ASCII case folding that completion runs over every
// candidate's title and address on every keystroke, here so that it is
// compiled into the loop that calls it.

#include "bytes8.hpp"
#include "text.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velto_model::text {

// A word searched for in many texts, prepared once: lower case, and not empty.
struct FoldedWord {
    explicit FoldedWord(std::string_view lower_word) : word(lower_word)
    {
#if defined(__SSE2__)
        // A letter matches with its case bit set, so that either case
        // matches; any other byte matches only as it is.
        auto fold = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
        front = _mm_set1_epi8(word.front());
        back = _mm_set1_epi8(word.back());
        front_fold = _mm_set1_epi8(fold(word.front()));
        back_fold = _mm_set1_epi8(fold(word.back()));
#endif
    }

    std::string_view word;
#if defined(__SSE2__)
    __m128i front;
    __m128i back;
    __m128i front_fold;
    __m128i back_fold;
#endif
};

#if defined(__SSE2__)
// Whether the word starts at p + k for one of the bits k of `hits`, whose
// first and last bytes are known to match: the bytes between compared.
inline bool any_start_matches(const char* p, const FoldedWord& word, std::uint64_t hits)
{
    const std::size_t n = word.word.size();
    while (hits) {
        const auto at = static_cast<std::size_t>(std::countr_zero(hits));
        std::size_t k = 1;
        while (k + 1 < n && ascii_lower(p[at + k]) == word.word[k])
            ++k;
        if (k + 1 >= n)
            return true;
        hits &= hits - 1;
    }
    return false;
}

// The search below for a text of sixteen bytes or more, at least as long as
// the word: sixteen start positions a block. Near the end of the text a
// block's loads start earlier, to end within it, and their bits are shifted
// down: texts of every length take the same steps.
[[gnu::always_inline]] inline bool folded_find16(const char* p, std::size_t size, const FoldedWord& word,
                                                 std::uint64_t& seen)
{
    const std::size_t n = word.word.size();
    const std::size_t last = size - n;
    __m128i all = _mm_setzero_si128();
    auto hits16 = [&](std::size_t s) {
        const std::size_t a_at = std::min(s, size - 16);
        const std::size_t b_at = std::min(s + n - 1, size - 16);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + a_at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b_at));
        all = _mm_or_si128(all, _mm_or_si128(a, b));
        auto a_hits
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, word.front_fold), word.front)));
        auto b_hits
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, word.back_fold), word.back)));
        // The shift of the last bytes leaves no bit for a position past `last`.
        return (a_hits >> (s - a_at)) & (b_hits >> (s + n - 1 - b_at));
    };
    auto check = [p, &word](std::size_t s, std::uint32_t hits) { return any_start_matches(p + s, word, hits); };
    // Two blocks at once for most texts, which are shorter than 32 bytes; a
    // long word leaves few start positions, mostly within the first block,
    // and the test of that is taken the same way for most texts.
    std::uint32_t hits = hits16(0);
    std::size_t s = 16;
    if (n <= 8 || last >= 16) {
        hits |= hits16(16) << 16;
        s = 32;
    }
    if (hits && check(0, hits))
        return true;
    for (; s <= last; s += 16)
        if (std::uint32_t more = hits16(s); more && check(s, more))
            return true;
    if (_mm_movemask_epi8(all))
        seen |= bytes8::HIGH;
    // The blocks read the first s bytes and the last size - n + 1; a long
    // word leaves bytes between them unread.
    for (std::size_t j = s; j + 1 < n && j < size; j += 8)
        seen |= bytes8::load(p + std::min(j, size - 8));
    return false;
}
#endif

#if defined(__SSE2__)
// The last 32 bytes of a string of sixteen or more, loaded once as two
// blocks (overlapping when it is shorter): each byte value compared gives one
// bit for each of those bytes in a few steps, whatever the length and without
// a branch on it, and every word is searched in the same blocks. A field is
// the string from some byte on: an address is searched this way in its
// candidate's whole address, which is longer than it.
class TailBits {
public:
    static constexpr std::size_t SPAN = 32;

    // Whether the bits cover `field`, the end of `whole`.
    [[gnu::always_inline]] static bool covers(std::string_view whole, std::string_view field)
    {
        return whole.size() >= 16 && field.size() <= SPAN;
    }

    // `field` is the end of `whole`, which covers() it.
    [[gnu::always_inline]] TailBits(std::string_view whole, std::string_view field)
        : m_base(whole.data() + whole.size() - std::min(whole.size(), SPAN)),
          m_from(static_cast<std::size_t>(field.data() - m_base)),
          m_last(std::min(whole.size(), SPAN) - 16),
          m_b0(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_base))),
          m_b1(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_base + m_last)))
    {
    }

    // The high bit of every byte read: the search needs ASCII.
    [[gnu::always_inline]] __m128i high() const { return _mm_or_si128(m_b0, m_b1); }

    // Whether the field, its ASCII letters folded, contains `word`.
    [[gnu::always_inline]] bool contains(const FoldedWord& word) const
    {
        const std::size_t n = word.word.size();
        if (n + m_from > m_last + 16)
            return false;
        // The start positions whose first and last bytes match: the bits of
        // the last byte moved down to where the word would start.
        std::uint64_t hits = equal(word.front, word.front_fold) & (equal(word.back, word.back_fold) >> (n - 1));
        hits &= ~std::uint64_t { 0 } << m_from;
        return hits != 0 && check(word, hits);
    }

private:
    // Bit k for each byte k from the base that equals `c` with the bits of
    // `fold` set.
    [[gnu::always_inline]] std::uint64_t equal(__m128i c, __m128i fold) const
    {
        auto bits = [&](__m128i block) {
            return std::uint64_t { static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, fold), c))) };
        };
        return bits(m_b0) | (bits(m_b1) << m_last);
    }

    bool check(const FoldedWord& word, std::uint64_t hits) const { return any_start_matches(m_base, word, hits); }

    const char* m_base;
    std::size_t m_from;
    // Where the second block starts.
    std::size_t m_last;
    __m128i m_b0;
    __m128i m_b1;
};
#endif

// The search of ascii_folded_contains, which also gathers every byte it
// reads into `seen` when it does not find the word, so that the caller
// learns whether the text is ASCII.
[[gnu::always_inline]] inline bool folded_find(std::string_view text, std::string_view word, std::uint64_t& seen)
{
    std::size_t n = word.size();
    if (n == 0)
        return true;
#if defined(__SSE2__)
    if (text.size() >= 16 && n <= text.size())
        return folded_find16(text.data(), text.size(), FoldedWord(word), seen);
#endif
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

// The same for a prepared word.
[[gnu::always_inline]] inline bool folded_find(std::string_view text, const FoldedWord& word, std::uint64_t& seen)
{
#if defined(__SSE2__)
    if (text.size() >= 16 && word.word.size() <= text.size())
        return folded_find16(text.data(), text.size(), word, seen);
#endif
    return folded_find(text, word.word, seen);
}

} // namespace velto_model::text
