// The HTML form of styled text: a forgiving scanner over a small subset
// (paragraphs, headings, lists, quotes, breaks, inline emphasis, links and a
// few inline CSS properties), and a writer of one element per paragraph.

#include <zub_spec/styled_codec.hpp>

#include <algorithm>
#include <charconv>

#include <zub_base/ascii.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>

#include "../detail.hpp"
#include "codec_detail.hpp"

namespace zub_spec {

namespace {

using zub_geometry::Color;

constexpr double HEADING_SCALES[] = { 2.0, 1.5, 1.17, 1.0, 0.83, 0.67 };

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028
        || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// 1 to 6 for "h1" … "h6", else 0.
int heading_level(std::string_view name)
{
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        return name[1] - '0';
    return 0;
}

std::optional<std::uint32_t> numeric_entity(std::string_view digits, int base)
{
    auto parsed = base == 16 ? zub_base::parse::hexadecimal<std::uint32_t>(digits)
                             : zub_base::parse::decimal<std::uint32_t>(digits);
    if (!parsed)
        return std::nullopt;
    std::uint32_t value = *parsed;
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

std::optional<char32_t> entity(std::string_view name)
{
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "amp")
        return U'&';
    if (name == "#39" || name == "apos")
        return U'\'';
    if (name == "quot")
        return U'"';
    if (name == "nbsp")
        return U'\u00A0';
    if (name.starts_with("#x"))
        return numeric_entity(name.substr(2), 16);
    if (name.starts_with("#"))
        return numeric_entity(name.substr(1), 10);
    return std::nullopt;
}

// The writer escapes attribute values, so the reader decodes them: a link
// holding "&" would otherwise gain an "amp;" at every round trip.
std::string decode_entities(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    while (pos < value.size()) {
        if (value[pos] == '&') {
            const std::string_view ahead = value.substr(pos + 1, 10);
            const std::size_t semicolon = ahead.find(';');
            if (semicolon != std::string_view::npos) {
                if (auto decoded = entity(ahead.substr(0, semicolon))) {
                    zub_base::utf8::append(out, *decoded);
                    pos += semicolon + 2;
                    continue;
                }
            }
        }
        out.push_back(value[pos++]);
    }
    return out;
}

// A length: every trailing "px" removed, then a decimal number.
std::optional<double> parse_length(std::string_view value)
{
    while (value.ends_with("px"))
        value.remove_suffix(2);
    return detail::parse_decimal(zub_base::ascii::trim(value));
}

std::optional<double> parse_number(std::string_view value) { return detail::parse_decimal(zub_base::ascii::trim(value)); }

// Calls `apply(name, value)` for each declaration of a style attribute.
template <class F>
void for_each_declaration(std::string_view style, F&& apply)
{
    while (!style.empty()) {
        const std::size_t semicolon = style.find(';');
        std::string_view part = style.substr(0, semicolon);
        style = semicolon == std::string_view::npos ? std::string_view() : style.substr(semicolon + 1);
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos)
            continue;
        apply(zub_base::ascii::lower(zub_base::ascii::trim(part.substr(0, colon))), zub_base::ascii::trim(part.substr(colon + 1)));
    }
}

void apply_block_properties(std::string_view tag, ParagraphStyle& style)
{
    auto value = attr(tag, "style");
    if (!value)
        return;
    for_each_declaration(*value, [&](const std::string& name, std::string_view v) {
        if (name == "text-align") {
            style.align = v == "center" ? TextAlign::Center : (v == "end" || v == "right") ? TextAlign::End : v == "justify" ? TextAlign::Justify : TextAlign::Start;
        } else if (name == "margin-top" || name == "margin-block-start") {
            style.space_before = parse_length(v).value_or(style.space_before);
        } else if (name == "margin-bottom" || name == "margin-block-end") {
            style.space_after = parse_length(v).value_or(style.space_after);
        } else if (name == "margin-left" || name == "margin-inline-start" || name == "padding-inline-start") {
            style.indent = parse_length(v).value_or(style.indent);
        }
    });
}

void apply_font_size(std::string_view v, RunStyle& style)
{
    if (v.ends_with("em")) {
        if (auto n = parse_number(v.substr(0, v.size() - 2)))
            style.font.scale = *n;
    } else if (v.ends_with("px")) {
        if (auto n = parse_number(v.substr(0, v.size() - 2))) {
            style.font.kind = TextFontKind { TextFontKind::System { *n } };
            style.font.scale = 1.0;
        }
    } else if (v.ends_with("%")) {
        if (auto n = parse_number(v.substr(0, v.size() - 1)))
            style.font.scale = *n / 100.0;
    } else if (v.ends_with("pt")) {
        if (auto n = parse_number(v.substr(0, v.size() - 2))) {
            style.font.kind = TextFontKind { TextFontKind::System { *n * 96.0 / 72.0 } };
            style.font.scale = 1.0;
        }
    }
}

bool is_heavy_weight(std::string_view v)
{
    if (v == "bold")
        return true;
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // A number too large to read is still a heavy weight.
    if (end != v.data() + v.size())
        return false;
    return ec == std::errc::result_out_of_range || (ec == std::errc() && n >= 600);
}

void apply_inline_properties(std::string_view tag, RunStyle& style)
{
    auto value = attr(tag, "style");
    if (!value)
        return;
    for_each_declaration(*value, [&](const std::string& name, std::string_view v) {
        if (name == "color") {
            style.color = parse_css_color(v);
        } else if (name == "background" || name == "background-color") {
            style.background = parse_css_color(v);
        } else if (name == "font-size") {
            apply_font_size(v, style);
        } else if (name == "font-weight") {
            if (is_heavy_weight(v))
                style.font.weight = FontWeight::Bold;
            else
                style.font.weight.reset();
        } else if (name == "font-style") {
            style.font.italic = v == "italic" || v == "oblique";
        } else if (name == "font-family") {
            style.font.monospaced = v.find("monospace") != std::string_view::npos || v.find("Courier") != std::string_view::npos;
        } else if (name == "text-decoration" || name == "text-decoration-line") {
            if (v.find("underline") != std::string_view::npos)
                style.underline = Underline::Single;
            if (v.find("line-through") != std::string_view::npos)
                style.strikethrough = true;
        }
    });
}

class HtmlParser {
public:
    HtmlParser(std::string_view input, const BaseFont& base)
        : m_input(input), m_base(base), m_default(RunStyle::default_for(base.kind)), m_styles(m_default), m_paragraph_styles(ParagraphStyle {})
    {
    }

    StyledText finish() &&
    {
        run();
        // Text still styled at the end of the input keeps its style.
        flush();
        end_paragraph();
        return codec::finish_reading(std::move(m_out), m_base.kind);
    }

private:
    void run()
    {
        while (m_pos < m_input.size()) {
            const char c = m_input[m_pos];
            if (c == '<') {
                flush();
                const std::size_t close = m_input.find('>', m_pos + 1);
                if (close == std::string_view::npos) {
                    m_pos = m_input.size();
                    break;
                }
                std::string_view tag = m_input.substr(m_pos + 1, close - m_pos - 1);
                m_pos = close + 1;
                const bool closing = tag.starts_with('/');
                while (tag.starts_with('/'))
                    tag.remove_prefix(1);
                while (tag.ends_with('/'))
                    tag.remove_suffix(1);
                const std::string name = zub_base::ascii::lower(tag.substr(0, tag.find_first_of(" \t\n")));
                if (closing)
                    close_tag(name);
                else
                    open_tag(name, tag);
                m_pending = m_out.text.size();
            } else if (c == '&') {
                const std::string_view ahead = m_input.substr(m_pos + 1, 10);
                const std::size_t semicolon = ahead.find(';');
                std::optional<char32_t> decoded;
                if (semicolon != std::string_view::npos)
                    decoded = entity(ahead.substr(0, semicolon));
                if (decoded) {
                    m_pos += semicolon + 2;
                    emit(*decoded);
                } else {
                    ++m_pos;
                    emit(U'&');
                }
            } else {
                // A malformed byte shows as the replacement character.
                auto cp = zub_base::utf8::decode(m_input, m_pos);
                emit(cp.value_or(zub_base::utf8::REPLACEMENT));
            }
        }
    }

    void emit(char32_t c)
    {
        std::string& text = m_out.text;
        if (is_white_space(c)) {
            if (!text.empty() && text.back() != ' ' && text.back() != '\n')
                text.push_back(' ');
            return;
        }
        zub_base::utf8::append(text, c);
    }

    // Text given a run is not given another, also when no tag follows.
    void flush()
    {
        if (m_out.text.size() > m_pending && !(m_styles.top() == m_default))
            m_out.runs.push_back(TextRun::make(m_pending, m_out.text.size(), m_styles.top()));
        m_pending = m_out.text.size();
    }

    void end_paragraph()
    {
        std::string& text = m_out.text;
        if (text.empty())
            return;
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (text.empty() || text.size() <= m_paragraph_start)
            return;
        text.push_back('\n');
        if (!(m_paragraph_styles.top() == ParagraphStyle {}))
            m_out.paragraphs.push_back(ParagraphRun::make(m_paragraph_start, text.size(), m_paragraph_styles.top()));
        m_paragraph_start = text.size();
    }

    void open_tag(const std::string& name, std::string_view tag)
    {
        if (name == "script" || name == "style") {
            skip_raw_text(name);
            return;
        }
        if (name == "br") {
            end_paragraph();
            return;
        }
        if (is_block(name)) {
            end_paragraph();
            if (int level = heading_level(name)) {
                RunStyle heading = m_default;
                heading.font.weight = FontWeight::Bold;
                heading.font.scale = HEADING_SCALES[level - 1];
                m_styles.push(std::move(heading));
                m_paragraph_styles.push(ParagraphStyle {});
                return;
            }
            if (name == "ul" || name == "ol") {
                push_list(name == "ul" ? 0 : 1);
                m_paragraph_styles.push(ParagraphStyle {});
                m_styles.push(m_styles.top());
                return;
            }
            ParagraphStyle style;
            if (name == "li") {
                if (m_lists.empty()) {
                    style.list = ListMarker { ListMarker::Kind::Bullet, 0 };
                } else {
                    style.level = static_cast<std::uint8_t>(std::min<std::size_t>(list_depth() - 1, 255));
                    std::uint32_t& counter = m_lists.back();
                    if (counter == 0) {
                        style.list = ListMarker { ListMarker::Kind::Bullet, 0 };
                    } else {
                        style.list = ListMarker::numbered(counter);
                        if (counter < UINT32_MAX)
                            ++counter;
                    }
                }
            } else if (name == "blockquote") {
                style.indent = 24.0;
            }
            apply_block_properties(tag, style);
            m_paragraph_styles.push(style);
            m_styles.push(m_styles.top());
            return;
        }
        RunStyle style = m_styles.top();
        if (name == "b" || name == "strong")
            style.font.weight = FontWeight::Bold;
        else if (name == "i" || name == "em")
            style.font.italic = true;
        else if (name == "u" || name == "ins")
            style.underline = Underline::Single;
        else if (name == "s" || name == "strike" || name == "del")
            style.strikethrough = true;
        else if (name == "code" || name == "kbd" || name == "samp" || name == "tt")
            style.font.monospaced = true;
        else if (name == "a")
            style.link = attr(tag, "href");
        apply_inline_properties(tag, style);
        m_styles.push(std::move(style));
    }

    void close_tag(const std::string& name)
    {
        if (name == "br") {
            end_paragraph();
        } else if (is_block(name)) {
            end_paragraph();
            m_paragraph_styles.pop_above(1);
            if (name == "ul" || name == "ol")
                pop_list();
        }
        // Closing tags are not matched against opening ones: each pops a level.
        m_styles.pop_above(1);
    }

    // Moves to the closing tag of a script or style element, or to the end.
    void skip_raw_text(std::string_view name)
    {
        std::size_t at = m_pos;
        while ((at = m_input.find("</", at)) != std::string_view::npos) {
            if (zub_base::ascii::equals_ignoring_case(m_input.substr(at + 2, name.size()), name))
                break;
            at += 2;
        }
        m_pos = at == std::string_view::npos ? m_input.size() : at;
    }

    // Lists nested deeper than the kept levels count on the innermost one.
    void push_list(std::uint32_t counter)
    {
        if (m_lists.size() >= MAX_STYLE_DEPTH)
            ++m_list_overflow;
        else
            m_lists.push_back(counter);
    }
    void pop_list()
    {
        if (m_list_overflow > 0)
            --m_list_overflow;
        else if (!m_lists.empty())
            m_lists.pop_back();
    }
    std::size_t list_depth() const { return m_lists.size() + m_list_overflow; }

    std::string_view m_input;
    const BaseFont& m_base;
    RunStyle m_default;
    StyledText m_out;
    codec::BoundedStack<RunStyle> m_styles;
    codec::BoundedStack<ParagraphStyle> m_paragraph_styles;
    std::vector<std::uint32_t> m_lists; // 0: unordered; else the next item number
    std::size_t m_list_overflow = 0;
    std::size_t m_pos = 0;
    std::size_t m_paragraph_start = 0;
    std::size_t m_pending = 0;
};

std::string number(double value) { return zub_geometry::shortest_decimal(value); }

} // namespace

void escape_html(std::string_view text, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
}

std::optional<std::string> attr(std::string_view tag, std::string_view name)
{
    const std::string lowered = zub_base::ascii::lower(tag);
    const std::string needle = std::string(name) + "=";
    const std::size_t found = lowered.find(needle);
    if (found == std::string::npos)
        return std::nullopt;
    const std::size_t start = found + needle.size();
    if (start >= tag.size())
        return std::nullopt;
    const char quote = tag[start];
    if (quote == '"' || quote == '\'') {
        const std::size_t end = tag.find(quote, start + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return decode_entities(tag.substr(start + 1, end - start - 1));
    }
    const std::size_t end = tag.find_first_of(" \t", start);
    return decode_entities(tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool is_block(std::string_view name)
{
    return name == "p" || name == "div" || name == "pre" || name == "li" || name == "ul" || name == "ol" || heading_level(name) != 0 || name == "blockquote";
}

std::optional<Color> parse_css_color(std::string_view text)
{
    text = zub_base::ascii::trim(text);
    if (text.starts_with("rgb(") && text.ends_with(")") && text.size() > 4) {
        std::string_view inner = text.substr(4, text.size() - 5);
        double components[3] = {};
        for (double& component : components) {
            const std::size_t comma = inner.find(',');
            auto n = parse_number(inner.substr(0, comma));
            if (!n)
                return std::nullopt;
            component = *n / 255.0;
            if (comma == std::string_view::npos) {
                inner = {};
                if (&component != &components[2])
                    return std::nullopt;
            } else {
                inner = inner.substr(comma + 1);
            }
        }
        return Color::rgba(components[0], components[1], components[2], 1.0);
    }
    return Color::parse(text);
}

StyledText html_to_styled(std::string_view html, const BaseFont& base)
{
    if (html.size() > MAX_STYLED_SOURCE)
        return {};
    return HtmlParser(html, base).finish();
}

std::string styled_to_html(const StyledText& text, const BaseFont& base)
{
    std::string out;
    out.reserve(2 * text.text.size());
    const auto all = text.segments(base.kind);
    for (const auto& bounds : paragraph_bounds(text.text)) {
        const std::size_t content_end = codec::content_end_of(text.text, bounds);
        const ParagraphStyle style = codec::paragraph_style_for(text, bounds.start, content_end);
        const std::string_view element = style.list.kind != ListMarker::Kind::None ? "li" : "p";
        std::string css;
        if (style.align == TextAlign::Center)
            css += "text-align:center;";
        else if (style.align == TextAlign::End)
            css += "text-align:end;";
        else if (style.align == TextAlign::Justify)
            css += "text-align:justify;";
        const double indent = style.indent + style.level * 24.0;
        if (indent > 0)
            css += "margin-inline-start:" + number(indent) + "px;";
        if (style.space_before > 0)
            css += "margin-block-start:" + number(style.space_before) + "px;";
        if (style.space_after > 0)
            css += "margin-block-end:" + number(style.space_after) + "px;";
        out += '<';
        out += element;
        if (!css.empty())
            out += " style=\"" + css + '"';
        out += '>';
        for (const auto& piece : codec::segments_in(all, bounds.start, content_end)) {
            const RunStyle& s = piece.style;
            if (s.link) {
                out += "<a href=\"";
                escape_html(*s.link, out);
                out += "\">";
            }
            std::string span;
            if (s.color) {
                span += "color:";
                detail::append_hex_rgb(span, *s.color, detail::HexRounding::Nearest);
                span += ';';
            }
            if (s.background) {
                span += "background-color:";
                detail::append_hex_rgb(span, *s.background, detail::HexRounding::Nearest);
                span += ';';
            }
            if (s.font.scale != 1.0)
                span += "font-size:" + number(s.font.scale) + "em;";
            if (auto* system = std::get_if<TextFontKind::System>(&s.font.kind.value))
                span += "font-size:" + number(system->size) + "px;";
            else if (auto* named = std::get_if<TextFontKind::Named>(&s.font.kind.value))
                span += "font-size:" + number(named->size) + "px;";
            if (!span.empty())
                out += "<span style=\"" + span + "\">";
            std::vector<std::string_view> tags;
            if (codec::is_bold(s.font))
                tags.push_back("b");
            if (s.font.italic)
                tags.push_back("i");
            if (s.underline != Underline::None)
                tags.push_back("u");
            if (s.strikethrough)
                tags.push_back("s");
            if (s.font.monospaced)
                tags.push_back("code");
            for (auto tag : tags)
                out += fmt::format("<{}>", tag);
            escape_html(std::string_view(text.text).substr(piece.start, piece.end - piece.start), out);
            for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag)
                out += fmt::format("</{}>", *tag);
            if (!span.empty())
                out += "</span>";
            if (s.link)
                out += "</a>";
        }
        out += "</";
        out += element;
        out += ">\n";
    }
    return out;
}

} // namespace zub_spec
