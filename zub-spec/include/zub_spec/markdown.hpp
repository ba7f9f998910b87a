#pragma once

// Inline Markdown of labels: strong, emphasis, code, strikethrough, links and
// backslash escapes on one line, turned into a plain text and styled runs.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/text_run.hpp>

namespace zub_spec::markdown {

// Openers nested deeper than this stay literal text, which bounds the
// parser's recursion on hostile input.
inline constexpr std::size_t MAX_NESTING = 64;

struct Parsed {
    std::string text {};
    std::vector<TextRun> runs {}; // ascending, one per styled stretch of output
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// Never fails: whatever does not form markup is copied unchanged. Runs take
// `base` as their font kind.
Parsed parse(std::string_view source, const TextFontKind& base);

} // namespace zub_spec::markdown
