// The RTF form of styled text: a reader of the character and paragraph
// formatting the writer produces plus common words of other producers, and a
// writer of a small self-contained document.

#include <zub_spec/styled_codec.hpp>

#include <algorithm>
#include <charconv>
#include <limits>

#include <zub_base/ascii.hpp>
#include <zub_base/utf8.hpp>

#include "../detail.hpp"
#include "codec_detail.hpp"
#include <zub_base/parse.hpp>

namespace zub_spec {

namespace {

using zub_geometry::Color;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }


struct Word {
    std::string_view name;
    std::optional<std::int64_t> parameter;
    bool toggle() const { return !parameter || *parameter != 0; }
};

// Reads a control word whose letters start at `pos`; `pos` ends after it and
// the one space that may follow.
Word read_word(std::string_view in, std::size_t& pos)
{
    const std::size_t start = pos;
    while (pos < in.size() && is_letter(in[pos]))
        ++pos;
    Word word { in.substr(start, pos - start), std::nullopt };
    std::size_t digits = pos;
    if (digits < in.size() && in[digits] == '-')
        ++digits;
    std::size_t end = digits;
    while (end < in.size() && is_digit(in[end]))
        ++end;
    if (end > digits) {
        std::int64_t value = 0;
        auto [stop, ec] = std::from_chars(in.data() + pos, in.data() + end, value);
        if (ec == std::errc() && stop == in.data() + end)
            word.parameter = value;
        pos = end;
    }
    if (pos < in.size() && in[pos] == ' ')
        ++pos;
    return word;
}

struct RtfState {
    RunStyle style;
    bool skip = false;
};

class RtfParser {
public:
    RtfParser(std::string_view input, const BaseFont& base)
        : m_input(input), m_base(base), m_default(RunStyle::default_for(base.kind)), m_groups(RtfState { m_default, false })
    {
    }

    StyledText finish() &&
    {
        run();
        flush_run();
        close_paragraph();
        return codec::finish_reading(std::move(m_out), m_base.kind);
    }

private:
    void run()
    {
        while (m_pos < m_input.size()) {
            const char c = m_input[m_pos];
            if (c == '\r' || c == '\n') {
                ++m_pos;
            } else if (c == '{') {
                m_groups.push(m_groups.top());
                ++m_pos;
            } else if (c == '}') {
                flush_run();
                m_groups.pop_above(1);
                ++m_pos;
            } else if (c == '\\') {
                control();
            } else {
                push_char(static_cast<unsigned char>(c));
                ++m_pos;
            }
        }
    }

    bool skipped() const { return m_groups.top().skip; }
    RunStyle& style() { return m_groups.top().style; }

    void control()
    {
        const std::size_t next = m_pos + 1;
        if (next >= m_input.size()) {
            m_pos = next;
            return;
        }
        const char c = m_input[next];
        if (c == '*') {
            m_groups.top().skip = true;
            m_pos = next + 1;
            return;
        }
        if (c == '\'') {
            // Four bytes whatever they hold; digits that do not read add nothing.
            const std::string_view digits = m_input.substr(next + 1, 2);
            m_pos = std::min(m_input.size(), m_pos + 4);
            if (digits.size() == 2) {
                auto high = zub_base::parse::hex_digit(digits[0]), low = zub_base::parse::hex_digit(digits[1]);
                if (high && low)
                    push_char(static_cast<char32_t>(*high * 16 + *low));
            }
            return;
        }
        if (!is_letter(c)) {
            push_char(static_cast<unsigned char>(c));
            m_pos = next + 1;
            return;
        }
        m_pos = next;
        apply(read_word(m_input, m_pos));
    }

    void apply(const Word& word)
    {
        const std::string_view w = word.name;
        static constexpr std::string_view STYLE_WORDS[]
            = { "b", "f", "i", "ul", "fs", "cf", "uld", "uldb", "plain", "ulnone", "ulwave", "strike", "striked", "highlight" };
        if (std::find(std::begin(STYLE_WORDS), std::end(STYLE_WORDS), w) != std::end(STYLE_WORDS))
            flush_run();
        if (w == "b") {
            if (word.parameter == 0)
                style().font.weight.reset();
            else
                style().font.weight = FontWeight::Bold;
        } else if (w == "i") {
            style().font.italic = word.toggle();
        } else if (w == "ul") {
            style().underline = word.toggle() ? Underline::Single : Underline::None;
        } else if (w == "uld") {
            style().underline = Underline::Dotted;
        } else if (w == "uldb") {
            style().underline = Underline::Double;
        } else if (w == "ulwave") {
            style().underline = Underline::Wavy;
        } else if (w == "ulnone") {
            style().underline = Underline::None;
        } else if (w == "strike" || w == "striked") {
            style().strikethrough = word.toggle();
        } else if (w == "f") {
            style().font.monospaced
                = word.parameter && std::find(m_monospaced.begin(), m_monospaced.end(), *word.parameter) != m_monospaced.end();
        } else if (w == "fs") {
            if (word.parameter) {
                const double size = static_cast<double>(*word.parameter) / 2.0;
                if (std::abs(size - m_base.size) <= 0.01)
                    style().font.kind = m_base.kind;
                else
                    style().font.kind = TextFontKind { TextFontKind::System { size } };
                style().font.scale = 1.0;
            }
        } else if (w == "cf") {
            style().color = table_color(word.parameter);
        } else if (w == "highlight") {
            style().background = table_color(word.parameter);
        } else if (w == "plain") {
            style() = m_default;
        } else if (w == "u") {
            if (word.parameter) {
                push_utf16(static_cast<char16_t>(static_cast<std::uint64_t>(*word.parameter) & 0xFFFF));
                if (m_pos < m_input.size() && m_input[m_pos] == '?')
                    ++m_pos;
            }
        } else if (w == "ql") {
            m_paragraph.align = TextAlign::Start;
        } else if (w == "qc") {
            m_paragraph.align = TextAlign::Center;
        } else if (w == "qr") {
            m_paragraph.align = TextAlign::End;
        } else if (w == "qj") {
            m_paragraph.align = TextAlign::Justify;
        } else if (w == "li") {
            m_paragraph.indent = twips(word);
        } else if (w == "sb") {
            m_paragraph.space_before = twips(word);
        } else if (w == "sa") {
            m_paragraph.space_after = twips(word);
        } else if (w == "pard") {
            m_paragraph = {};
        } else if (w == "par") {
            flush_run();
            if (!skipped()) {
                push_char(U'\n');
                m_run_start = m_out.text.size();
                close_paragraph();
            }
        } else if (w == "line") {
            flush_run();
            if (!skipped()) {
                push_char(U'\n');
                m_run_start = m_out.text.size();
            }
        } else if (w == "tab") {
            push_char(U'\t');
        } else if (w == "bullet") {
            push_char(U'\u2022');
        } else if (w == "emdash") {
            push_char(U'\u2014');
        } else if (w == "endash") {
            push_char(U'\u2013');
        } else if (w == "lquote") {
            push_char(U'\u2018');
        } else if (w == "rquote") {
            push_char(U'\u2019');
        } else if (w == "ldblquote") {
            push_char(U'\u201C');
        } else if (w == "rdblquote") {
            push_char(U'\u201D');
        } else if (w == "info" || w == "pict" || w == "object" || w == "generator" || w == "listtable" || w == "stylesheet" || w == "listoverridetable") {
            m_groups.top().skip = true;
        } else if (w == "fonttbl") {
            m_groups.top().skip = true;
            read_font_table();
            skip_group();
        } else if (w == "colortbl") {
            m_groups.top().skip = true;
            read_color_table();
            skip_group();
        }
    }

    static double twips(const Word& word) { return word.parameter ? static_cast<double>(*word.parameter) / 20.0 : 0.0; }

    std::optional<Color> table_color(std::optional<std::int64_t> index) const
    {
        if (!index || *index < 1 || static_cast<std::uint64_t>(*index) >= m_colors.size())
            return std::nullopt;
        return m_colors[static_cast<std::size_t>(*index)];
    }

    // Scans the table without moving the position; skip_group then passes it.
    void read_font_table()
    {
        std::size_t at = m_pos;
        std::size_t depth = 1;
        std::optional<std::int64_t> number;
        std::string name;
        const auto end_entry = [&] {
            if (number) {
                const std::string lowered = zub_base::ascii::lower(name);
                for (std::string_view mono : { "courier", "consolas", "mono", "menlo", "monaco" }) {
                    if (lowered.find(mono) != std::string::npos) {
                        add_monospaced(*number);
                        break;
                    }
                }
            }
            number.reset();
            name.clear();
        };
        while (at < m_input.size() && depth >= 1) {
            const char c = m_input[at];
            if (c == '{') {
                ++depth;
                ++at;
            } else if (c == '}') {
                end_entry();
                --depth;
                ++at;
            } else if (c == ';') {
                end_entry();
                ++at;
            } else if (c == '\\') {
                ++at;
                if (at < m_input.size() && is_letter(m_input[at])) {
                    const Word word = read_word(m_input, at);
                    if (word.name == "f" && word.parameter)
                        number = word.parameter;
                    else if (word.name == "fmodern" && number)
                        add_monospaced(*number);
                } else {
                    ++at;
                }
            } else {
                name.push_back(c);
                ++at;
            }
        }
    }

    void add_monospaced(std::int64_t number)
    {
        if (std::find(m_monospaced.begin(), m_monospaced.end(), number) == m_monospaced.end())
            m_monospaced.push_back(number);
    }

    void read_color_table()
    {
        std::size_t at = m_pos;
        double rgb[3] = { 0, 0, 0 };
        while (at < m_input.size() && m_input[at] != '}') {
            const char c = m_input[at];
            if (c == ';') {
                m_colors.push_back(Color::rgba(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, 1.0));
                rgb[0] = rgb[1] = rgb[2] = 0;
                ++at;
            } else if (c == '\\') {
                ++at;
                if (at < m_input.size() && is_letter(m_input[at])) {
                    const Word word = read_word(m_input, at);
                    const double value = word.parameter && *word.parameter >= 0 && *word.parameter <= 255 ? static_cast<double>(*word.parameter) : 0.0;
                    if (word.name == "red")
                        rgb[0] = value;
                    else if (word.name == "green")
                        rgb[1] = value;
                    else if (word.name == "blue")
                        rgb[2] = value;
                } else {
                    ++at;
                }
            } else {
                ++at;
            }
        }
    }

    void skip_group()
    {
        std::size_t depth = 1;
        while (m_pos < m_input.size()) {
            const char c = m_input[m_pos++];
            if (c == '\\') {
                if (m_pos < m_input.size())
                    ++m_pos;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0)
                    break;
            }
        }
        m_groups.pop_above(1);
        m_run_start = m_out.text.size();
    }

    void push_char(char32_t c)
    {
        flush_utf16();
        if (!skipped())
            zub_base::utf8::append(m_out.text, c);
    }

    void push_utf16(char16_t unit)
    {
        if (skipped())
            return;
        m_utf16.push_back(unit);
        const std::string decoded = zub_base::utf8::from_utf16(m_utf16);
        // A lone high surrogate waits for its partner.
        if (decoded.find("\uFFFD") == std::string::npos || m_utf16.size() > 1) {
            m_out.text += decoded;
            m_utf16.clear();
        }
    }

    void flush_utf16()
    {
        if (m_utf16.empty())
            return;
        const std::string decoded = zub_base::utf8::from_utf16(m_utf16);
        m_utf16.clear();
        if (!skipped())
            m_out.text += decoded;
    }

    void flush_run()
    {
        flush_utf16();
        if (m_out.text.size() > m_run_start && !(style() == m_default))
            m_out.runs.push_back(TextRun::make(m_run_start, m_out.text.size(), style()));
        m_run_start = m_out.text.size();
    }

    void close_paragraph()
    {
        if (m_out.text.size() > m_paragraph_start && !(m_paragraph == ParagraphStyle {}))
            m_out.paragraphs.push_back(ParagraphRun::make(m_paragraph_start, m_out.text.size(), m_paragraph));
        m_paragraph_start = m_out.text.size();
    }

    std::string_view m_input;
    const BaseFont& m_base;
    RunStyle m_default;
    StyledText m_out;
    codec::BoundedStack<RtfState> m_groups;
    std::u16string m_utf16;
    ParagraphStyle m_paragraph;
    std::size_t m_pos = 0;
    std::size_t m_run_start = 0;
    std::size_t m_paragraph_start = 0;
    std::vector<Color> m_colors;
    std::vector<std::int64_t> m_monospaced;
};

// Backslash and braces escaped, line feeds as \line, other control characters
// as \'hh (the reader drops raw carriage returns), and everything past ASCII
// as one \u escape per UTF-16 unit.
void escape_rtf(std::string_view text, std::string& out)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            if (byte == '\\' || byte == '{' || byte == '}') {
                out.push_back('\\');
                out.push_back(static_cast<char>(byte));
            } else if (byte == '\n') {
                out += "\\line ";
            } else if (byte < 0x20 && byte != '\t') {
                out += fmt::format("\\'{:02x}", byte);
            } else {
                out.push_back(static_cast<char>(byte));
            }
            continue;
        }
        const char32_t cp = zub_base::utf8::decode(text, pos).value_or(zub_base::utf8::REPLACEMENT);
        for (char16_t unit : zub_base::utf8::to_utf16(zub_base::utf8::encode(cp)))
            out += fmt::format("\\u{}?", static_cast<std::int16_t>(unit));
    }
}

void append_component(std::string& out, std::string_view word, double component)
{
    const double clamped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    out += fmt::format("\\{}{}", word, codec::round_half_away(clamped * 255.0));
}

} // namespace

StyledText rtf_to_styled(std::string_view rtf, const BaseFont& base)
{
    if (rtf.size() > MAX_STYLED_SOURCE)
        return {};
    return RtfParser(rtf, base).finish();
}

std::string styled_to_rtf(const StyledText& text, const BaseFont& base)
{
    std::vector<Color> colors;
    const auto color_index = [&](const Color& color) {
        auto it = std::find(colors.begin(), colors.end(), color);
        if (it == colors.end()) {
            colors.push_back(color);
            return colors.size();
        }
        return static_cast<std::size_t>(it - colors.begin()) + 1;
    };
    std::string body;
    const auto all = text.segments(base.kind);
    for (const auto& bounds : paragraph_bounds(text.text)) {
        const std::size_t content_end = codec::content_end_of(text.text, bounds);
        const ParagraphStyle style = codec::paragraph_style_for(text, bounds.start, content_end);
        body += "\\pard";
        static constexpr std::string_view ALIGN[] = { "\\ql", "\\qc", "\\qr", "\\qj" };
        body += ALIGN[static_cast<std::size_t>(style.align) & 3];
        const double indent = style.indent + style.level * 24.0;
        if (indent > 0)
            body += fmt::format("\\li{}", codec::round_half_away(indent * 20.0));
        if (style.space_before > 0)
            body += fmt::format("\\sb{}", codec::round_half_away(style.space_before * 20.0));
        if (style.space_after > 0)
            body += fmt::format("\\sa{}", codec::round_half_away(style.space_after * 20.0));
        switch (style.list.kind) {
        case ListMarker::Kind::None: body += ' '; break;
        case ListMarker::Kind::Bullet: body += "\\bullet\\tab "; break;
        case ListMarker::Kind::Numbered: body += fmt::format(" {}.\\tab ", style.list.number); break;
        }
        for (const auto& piece : codec::segments_in(all, bounds.start, content_end)) {
            const RunStyle& s = piece.style;
            std::string words;
            if (codec::is_bold(s.font))
                words += "\\b";
            if (s.font.italic)
                words += "\\i";
            switch (s.underline) {
            case Underline::None: break;
            case Underline::Single: words += "\\ul"; break;
            case Underline::Double: words += "\\uldb"; break;
            case Underline::Dotted: words += "\\uld"; break;
            case Underline::Wavy: words += "\\ulwave"; break;
            }
            if (s.strikethrough)
                words += "\\strike";
            const double size = detail::point_size(s.font, base.size);
            if (std::abs(size - base.size) > 0.01)
                words += fmt::format("\\fs{}", codec::round_half_away(size * 2.0));
            if (s.color)
                words += fmt::format("\\cf{}", color_index(*s.color));
            if (s.background)
                words += fmt::format("\\highlight{}", color_index(*s.background));
            if (s.font.monospaced)
                words += "\\f1";
            body += '{';
            body += words;
            if (!words.empty())
                body += ' ';
            escape_rtf(std::string_view(text.text).substr(piece.start, piece.end - piece.start), body);
            body += '}';
        }
        body += "\\par\n";
    }
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 ";
    if (auto* named = std::get_if<TextFontKind::Named>(&base.kind.value))
        escape_rtf(named->family, out);
    else
        out += "Helvetica";
    out += ";}{\\f1 Courier New;}}{\\colortbl;";
    for (const auto& color : colors) {
        append_component(out, "red", color.r);
        append_component(out, "green", color.g);
        append_component(out, "blue", color.b);
        out += ';';
    }
    out += fmt::format("}}\\fs{}\n", codec::round_half_away(base.size * 2.0));
    out += body;
    out += '}';
    return out;
}

} // namespace zub_spec
