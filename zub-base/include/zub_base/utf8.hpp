#pragma once

// UTF-8 helpers over byte strings. Decoding follows the Unicode standard's
// well-formed byte sequences: no overlong forms, no surrogates, nothing past U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zub_base::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_valid(std::string_view bytes);

// Decodes the code point at `pos` and advances `pos` past it; on a malformed
// sequence answers none and advances past the maximal invalid prefix (at least one byte).
std::optional<char32_t> decode(std::string_view bytes, std::size_t& pos);

// Appends the encoding of `cp`; a surrogate or a value past U+10FFFF appends U+FFFD.
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// True at 0, at the end, and before any byte that does not continue a sequence.
bool is_char_boundary(std::string_view bytes, std::size_t pos);

// Replaces each malformed sequence with U+FFFD.
std::string make_valid(std::string_view bytes);

std::size_t code_point_count(std::string_view bytes);
std::size_t utf16_length(std::string_view bytes);

std::u16string to_utf16(std::string_view bytes);
// Unpaired surrogates become U+FFFD.
std::string from_utf16(std::u16string_view units);

} // namespace zub_base::utf8
