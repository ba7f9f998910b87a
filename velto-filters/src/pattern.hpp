#pragma once

// Matching of filter patterns ("*" any run, "^" a separator or the end) and
// the tokens by which patterns are indexed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velto_filters::detail {

// Whether `pattern` matches `text` starting exactly at `start` (when
// `anchored_start`) or anywhere from `start` on, and ending at the end of
// `text` when `anchored_end`. Allocates nothing.
bool glob_match(std::string_view pattern, std::string_view text, std::size_t start, bool anchored_start,
                bool anchored_end);

// Tokens of a pattern that every matching address must contain as whole
// tokens (maximal runs of token characters), lower-cased; they replace what
// `tokens` held, so that one vector serves every pattern of a build.
void pattern_tokens(std::string_view pattern, bool anchored_start, bool anchored_end,
                    std::vector<std::string_view>& tokens);

// The same for a regular expression; empty when none can be proven.
std::vector<std::string> regex_tokens(std::string_view regex);

} // namespace velto_filters::detail
