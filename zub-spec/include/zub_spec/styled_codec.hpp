#pragma once

// The HTML, RTF and Markdown forms of styled text. The readers are forgiving
// scanners over text from outside (pasted or dropped rich text): they never
// fail, never read past their input, take time linear in it (Markdown: per
// line, as the inline parser does) and keep their style stacks bounded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <zub_geometry/color.hpp>
#include <zub_spec/styled.hpp>

namespace zub_spec {

// The font the codecs measure against: a kind and the point size that text
// styles count as. StyledText's entry points fix the size at 16 points.
struct BaseFont {
    TextFontKind kind {};
    double size = 16.0;
};

// Readers refuse a larger input: it reads as an empty text, as an offer that
// does not decode reads as nothing.
inline constexpr std::size_t MAX_STYLED_SOURCE = std::size_t(16) << 20;
// Style levels kept per reader; deeper levels share the innermost kept one,
// so markup nested further still changes the style but no longer restores it.
inline constexpr std::size_t MAX_STYLE_DEPTH = 256;

StyledText html_to_styled(std::string_view html, const BaseFont& base);
std::string styled_to_html(const StyledText& text, const BaseFont& base);
// Appends `text` with & < > " replaced by their entities; nothing else.
void escape_html(std::string_view text, std::string& out);
// The value of an attribute of a tag's text, its entities decoded.
std::optional<std::string> attr(std::string_view tag, std::string_view name);
// Whether a (lower-case) tag name starts a paragraph.
bool is_block(std::string_view name);
// "rgb(r, g, b)" with components 0 … 255, or the colour grammar of Color.
std::optional<zub_geometry::Color> parse_css_color(std::string_view text);

StyledText rtf_to_styled(std::string_view rtf, const BaseFont& base);
std::string styled_to_rtf(const StyledText& text, const BaseFont& base);

StyledText markdown_to_styled(std::string_view markdown, const BaseFont& base);
std::string styled_to_markdown(const StyledText& text, const BaseFont& base);

} // namespace zub_spec
