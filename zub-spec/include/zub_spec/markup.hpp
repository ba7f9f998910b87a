#pragma once

// Styled runs written as tagged markup: the span dialect is Pango markup
// (a GTK label shows it as it is, links included), the other is HTML.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/text_run.hpp>

namespace zub_spec {

enum class MarkupDialect : std::uint8_t { Span, Html };

// Runs whose range is not well formed for the text are skipped. Text styles
// take `base_size` in points as their size.
std::string runs_to_markup(std::string_view text, const std::vector<TextRun>& runs, MarkupDialect dialect,
    double base_size);

// Appends `text` with & < > " ' escaped; the HTML dialect also writes each
// line feed as a break tag.
void escape_markup_in(std::string_view text, std::string& out, MarkupDialect dialect);

} // namespace zub_spec
