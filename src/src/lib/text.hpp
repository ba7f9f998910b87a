#pragma once

// Text helpers the browser's modules share: Unicode white space and lower
// case, and lengths in Unicode scalar values (what field positions count).

#include <cstddef>
#include <string>
#include <string_view>

namespace zubapp::text {

// Without Unicode white space at both ends.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);
// Full Unicode lower case (root locale).
std::string lower(std::string_view text);
// The first non-empty piece between Unicode white-space characters; empty when there is none.
std::string_view first_word(std::string_view text);
// The number of Unicode scalar values (an invalid byte counts as one).
std::size_t char_count(std::string_view text);

} // namespace zubapp::text
