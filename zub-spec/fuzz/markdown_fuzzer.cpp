#include <zub_spec/markdown.hpp>
#include <zub_spec/markup.hpp>
#include <zub_spec/styled.hpp>

#include <zub_base/utf8.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Parsing must never crash or over-read. Its runs stay sorted, disjoint and
// inside the text, on character boundaries when the source is valid UTF-8,
// and the markup writers take them as they are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const auto parsed = zub_spec::markdown::parse(source, zub_spec::TextFontKind {});
    if (parsed.text.size() > source.size()) std::abort();
    std::size_t previous_end = 0;
    for (const auto& run : parsed.runs) {
        if (run.start < previous_end || run.start >= run.end || run.end > parsed.text.size()) std::abort();
        previous_end = run.end;
    }
    if (zub_base::utf8::is_valid(source) && !zub_spec::runs_are_valid(parsed.text, parsed.runs)) std::abort();
    (void)zub_spec::runs_to_markup(parsed.text, parsed.runs, zub_spec::MarkupDialect::Span, 16);
    (void)zub_spec::runs_to_markup(parsed.text, parsed.runs, zub_spec::MarkupDialect::Html, 16);
    return 0;
}
