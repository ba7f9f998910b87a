#pragma once

// Regular-expression filters run on RE2, whose matching time grows linearly
// with the address whatever the pattern: a list line cannot stall a check.

#include <cstddef>
#include <memory>
#include <string_view>

#include <re2/re2.h>

namespace velto_filters::detail {

enum class RegexVerdict { Usable, Unsupported, Invalid };

// Longer bodies are refused unread: compiling one costs time and memory in
// proportion to its length, far beyond what any list's expression needs.
inline constexpr std::size_t MAX_REGEX_LENGTH = 8192;

// Compiled for a search anywhere in the address; never null, check ok().
std::unique_ptr<re2::RE2> compile_regex(std::string_view body, bool match_case);

// Usable, a construct RE2 does not have (back-references, look-around, ...)
// or a body longer than MAX_REGEX_LENGTH, or not a regular expression at all.
RegexVerdict regex_verdict(std::string_view body, bool match_case);
// The same found by compiling the body, as the engine later does: what
// regex_verdict answers, at the full cost for every body.
RegexVerdict compiled_regex_verdict(std::string_view body, bool match_case);

inline bool regex_search(const re2::RE2& regex, std::string_view text) { return re2::RE2::PartialMatch(text, regex); }

} // namespace velto_filters::detail
