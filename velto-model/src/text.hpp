#pragma once

// Text helpers shared by the modules: Unicode white space, case mappings and
// ASCII comparisons. ICU stays behind this header.

#include <zub_base/ascii.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velto_model::text {

// The Unicode White_Space property.
bool is_white_space(char32_t cp);
// Alphabetic, or of a numeric general category (Nd, Nl, No).
bool is_alphanumeric(char32_t cp);

std::string_view trim(std::string_view text);
bool has_white_space(std::string_view text);

// Full Unicode lower- and upper-casing (root locale). Appends to `out`.
void append_lower(std::string_view text, std::string& out);
std::string lower(std::string_view text);
std::string upper(std::string_view text);
// The full lower-case mapping of one character, without context.
std::u16string lower_mapping(char32_t cp);

namespace detail {
// append_lower's two ways for text that is not ASCII. Nearly every
// character lowers to one character whatever surrounds it, which needs no
// conversion of the whole text; false, with nothing appended, where the
// text holds one that does not, or bytes that are not UTF-8.
bool append_lower_by_code_point(std::string_view text, std::string& out);
void append_lower_in_context(std::string_view text, std::string& out);
} // namespace detail

constexpr char ascii_lower(char c) { return zub_base::ascii::to_lower(c); }
inline std::string ascii_lower(std::string_view text) { return zub_base::ascii::lower(text); }
constexpr bool ascii_iequal(std::string_view a, std::string_view b)
{
    return zub_base::ascii::equals_ignoring_case(a, b);
}
constexpr bool ascii_istarts_with(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && ascii_iequal(text.substr(0, prefix.size()), prefix);
}

bool is_ascii(std::string_view text);
// Whether the ASCII lower-casing of `text` contains `word`, which is in lower
// case already. For ASCII text this is what full lower-casing gives, without
// making a lower-cased copy.
bool ascii_folded_contains(std::string_view text, std::string_view word);
// Whether the ASCII lower-casing of `text` begins with `prefix`, in lower case.
bool ascii_folded_starts_with(std::string_view text, std::string_view prefix);

// What a search folding ASCII letters tells of the full lower-casing.
enum class Folded : std::uint8_t {
    Found,    // it holds the word
    Absent,   // it does not: the text is ASCII
    NotAscii, // only the full lower-casing can tell
};
// Searches `text` for `word`, an ASCII word in lower case, folding ASCII
// letters; the text is read once, which also tells whether it is ASCII.
Folded folded_search(std::string_view text, std::string_view word);

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Removes `prefix` from the front of `text` as often as it occurs there.
std::string_view strip_repeated(std::string_view text, std::string_view prefix);
// Removes `prefix` once when `text` begins with it.
constexpr std::string_view strip_once(std::string_view text, std::string_view prefix)
{
    if (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return text;
}

void replace_all(std::string& text, std::string_view from, std::string_view to);

// Lets hash maps keyed by text be searched with a view, without a copy.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

} // namespace velto_model::text
