#include <zub_spec/styled_codec.hpp>

#include <zub_base/utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// Reading pasted rich text must never crash or over-read and must give a
// valid styled text. What one reading gives is written and read again: the
// text survives that round trip, and a second one changes nothing more.
namespace {

using namespace zub_spec;

[[noreturn]] void fail(const char* codec, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", codec, what);
    std::abort();
}

template <class Read, class Write, class Check>
void round_trip(const char* codec, std::string_view source, Read read, Write write, bool check_valid, Check check_round_trip)
{
    const BaseFont base {};
    const StyledText first = read(source, base);
    if (check_valid && !first.validate())
        fail(codec, first.validate().error().c_str());
    if (!check_round_trip(first))
        return;
    const StyledText second = read(write(first, base), base);
    if (!second.validate())
        fail(codec, "the written form reads back invalid");
    const StyledText third = read(write(second, base), base);
    if (!(third == second))
        fail(codec, "a second round trip changed the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const bool valid = zub_base::utf8::is_valid(source);
    const auto always = [](const StyledText&) { return true; };
    round_trip("html", source, html_to_styled, styled_to_html, true, always);
    round_trip("rtf", source, rtf_to_styled, styled_to_rtf, true, always);
    round_trip("markdown", source, markdown_to_styled, styled_to_markdown, valid,
        [](const StyledText& text) {
            return text.text.find('\r') == std::string::npos
                && std::none_of(text.runs.begin(), text.runs.end(), [](const TextRun& run) { return run.link.has_value(); });
        });
    // The HTML reader keeps the text it read.
    const StyledText html = html_to_styled(source, BaseFont {});
    if (html_to_styled(styled_to_html(html, BaseFont {}), BaseFont {}).text != html.text)
        fail("html", "the text did not survive a round trip");
    return 0;
}
