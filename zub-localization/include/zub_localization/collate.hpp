#pragma once

// Locale-aware ordering of texts and matching of a search query at word starts.

#include <compare>
#include <string>
#include <string_view>

namespace zub_localization {

namespace collate {

// The locale's alphabetical order; byte order where the locale has no collator.
std::strong_ordering compare(std::string_view a, std::string_view b);
std::strong_ordering compare_in(std::string_view locale, std::string_view a, std::string_view b);

} // namespace collate

namespace search {

// Full case folding; Turkic folding for tr and az.
std::string fold(std::string_view locale, std::string_view text);

// True when the trimmed, folded query starts the folded text at a word start.
bool matches_search(std::string_view text, std::string_view query);
bool matches_search_in(std::string_view locale, std::string_view text, std::string_view query);

} // namespace search

} // namespace zub_localization
