#pragma once

// Hashes and character classes shared by the parser, the builder and the
// matcher. They decide where filters are stored in a serialised engine, so
// changing any of them needs a new engine format number.

#include <cstdint>
#include <string_view>

namespace velto_filters::detail {

inline constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that make up a token: runs of them are what filters are indexed by.
// "%" is left out so that the words inside percent-encoded text are tokens.
constexpr bool is_token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// What "^" stands for: anything but a letter, a digit or one of "_-.%".
constexpr bool is_separator(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80)
        return false;
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
             || c == '.' || c == '%');
}

inline std::uint64_t fnv1a(std::string_view text, std::uint64_t state = FNV_OFFSET)
{
    auto step = [&state](char c) {
        state ^= static_cast<unsigned char>(c);
        state *= FNV_PRIME;
    };
    // Four bytes a turn: the multiplications still follow one another, but
    // the loop's own counting and branching are done a quarter as often.
    std::size_t i = 0;
    for (; i + 4 <= text.size(); i += 4) {
        step(text[i]);
        step(text[i + 1]);
        step(text[i + 2]);
        step(text[i + 3]);
    }
    for (; i < text.size(); ++i)
        step(text[i]);
    return state;
}

// Domain names are compared by 64-bit hashes of their lower-case text.
inline std::uint64_t domain_hash(std::string_view domain) { return fnv1a(domain); }

inline std::uint32_t fold(std::uint64_t h)
{
    auto k = static_cast<std::uint32_t>(h ^ (h >> 32));
    return k == 0 ? 1 : k;
}

// Index keys of the three kinds live in one table; each kind mixes its hash
// differently so that equal texts of two kinds do not share a slot.
inline std::uint32_t host_key(std::uint64_t domain) { return fold(domain * 0x9e3779b97f4a7c15ULL); }
inline std::uint32_t page_domain_key(std::uint64_t domain) { return fold((domain ^ 0x5bd1e9955bd1e995ULL) * 0xff51afd7ed558ccdULL); }

inline std::uint64_t token_state_start() { return 0x84222325cbf29ce4ULL; }
inline std::uint64_t token_step(std::uint64_t state, char lower)
{
    state ^= static_cast<unsigned char>(lower);
    return state * FNV_PRIME;
}
inline std::uint32_t token_key(std::uint64_t state) { return fold(state); }

inline std::uint32_t token_key_of(std::string_view lower_token)
{
    std::uint64_t s = token_state_start();
    for (char c : lower_token)
        s = token_step(s, ascii_lower(c));
    return token_key(s);
}

} // namespace velto_filters::detail
