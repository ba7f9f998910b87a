// The line-oriented Markdown form of styled text: one paragraph per source
// line, quotes, bullet and numbered items nested by indentation, headings,
// and the inline syntax of labels.

#include <zub_spec/styled_codec.hpp>

#include <algorithm>
#include <cmath>

#include <zub_spec/markdown.hpp>

#include "codec_detail.hpp"

namespace zub_spec {

namespace {

constexpr double HEADING_SCALES[] = { 2.0, 1.5, 1.17, 1.0, 0.83, 0.67 };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Lines as the reader cuts them: at line feeds, a carriage return before one
// dropped, and no empty line after a final line feed.
std::vector<std::string_view> lines_of(std::string_view source)
{
    std::vector<std::string_view> out;
    while (!source.empty()) {
        const std::size_t lf = source.find('\n');
        std::string_view line = source.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        out.push_back(line);
        source = lf == std::string_view::npos ? std::string_view() : source.substr(lf + 1);
    }
    return out;
}

// Gives every stretch of a heading a run: its own runs scaled and made bold
// where they carry no weight, the gaps plain, bold and scaled.
void style_heading(std::vector<TextRun>& runs, std::size_t start, std::size_t end, double scale, const TextFontKind& base)
{
    std::vector<TextRun> out;
    std::size_t cursor = start;
    const auto gap = [&](std::size_t to) {
        if (to <= cursor)
            return;
        RunStyle plain = RunStyle::default_for(base);
        plain.font.weight = FontWeight::Bold;
        plain.font.scale = scale;
        out.push_back(TextRun::make(cursor, to, std::move(plain)));
    };
    for (auto& run : runs) {
        gap(run.start);
        run.font.scale = scale;
        if (!run.font.weight)
            run.font.weight = FontWeight::Bold;
        cursor = std::max(cursor, run.end);
        out.push_back(std::move(run));
    }
    gap(end);
    runs = std::move(out);
}

void escape_markdown(std::string_view text, std::string& out)
{
    for (char c : text) {
        if (c == '*' || c == '[' || c == '\\' || c == ']' || c == '_' || c == '`' || c == '~')
            out.push_back('\\');
        out.push_back(c);
    }
}

int heading_for(double scale)
{
    constexpr std::pair<double, int> LEVELS[] = { { 2.0, 1 }, { 1.5, 2 }, { 1.17, 3 }, { 0.83, 5 }, { 0.67, 6 } };
    for (auto [s, level] : LEVELS)
        if (std::abs(scale - s) <= 1e-6)
            return level;
    return 0;
}

} // namespace

StyledText markdown_to_styled(std::string_view source, const BaseFont& base)
{
    if (source.size() > MAX_STYLED_SOURCE)
        return {};
    StyledText out;
    std::uint32_t previous_number = 0; // 0: the line before was not a numbered item
    for (std::string_view line : lines_of(source)) {
        double quote_indent = 0;
        while (line.starts_with('>')) {
            line.remove_prefix(1);
            if (line.starts_with(' '))
                line.remove_prefix(1);
            quote_indent += 24.0;
        }
        std::size_t spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        const std::string_view rest = line.substr(spaces);
        ListMarker marker;
        std::uint8_t level = static_cast<std::uint8_t>(std::min<std::size_t>(spaces / 2, 255));
        int heading = 0;
        std::string_view content;
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 10 && is_digit(rest[digits]))
            ++digits;
        if (rest.starts_with("- ") || rest.starts_with("* ")) {
            marker = ListMarker { ListMarker::Kind::Bullet, 0 };
            content = rest.substr(2);
        } else if (digits >= 1 && digits <= 9 && rest.substr(digits).starts_with(". ")) {
            marker = ListMarker::numbered(previous_number == 0 ? 1 : previous_number + 1);
            content = rest.substr(digits + 2);
        } else {
            level = 0;
            std::size_t hashes = 0;
            while (hashes < line.size() && line[hashes] == '#')
                ++hashes;
            if (hashes >= 1 && hashes <= 6 && line.substr(hashes).starts_with(' ')) {
                heading = static_cast<int>(hashes);
                content = line.substr(hashes + 1);
            } else {
                content = line;
            }
        }
        previous_number = marker.kind == ListMarker::Kind::Numbered ? marker.number : 0;

        const std::size_t line_start = out.text.size();
        auto parsed = markdown::parse(content, base.kind);
        for (auto& run : parsed.runs) {
            run.start += line_start;
            run.end += line_start;
        }
        out.text += parsed.text;
        if (heading)
            style_heading(parsed.runs, line_start, out.text.size(), HEADING_SCALES[heading - 1], base.kind);
        out.runs.insert(out.runs.end(), std::make_move_iterator(parsed.runs.begin()), std::make_move_iterator(parsed.runs.end()));
        out.text.push_back('\n');
        if (marker.kind != ListMarker::Kind::None || quote_indent > 0)
            out.paragraphs.push_back(ParagraphRun::make(line_start, out.text.size(), ParagraphStyle { marker, quote_indent, 0, 0, TextAlign::Start, level }));
    }
    if (!source.ends_with('\n') && out.text.ends_with('\n')) {
        out.text.pop_back();
        out.clamp();
    }
    out.runs = coalesce_runs(std::move(out.runs), base.kind);
    out.clamp();
    return out;
}

std::string styled_to_markdown(const StyledText& text, const BaseFont& base)
{
    std::string out;
    out.reserve(text.text.size() + 32);
    const auto all = text.segments(base.kind);
    const auto paragraphs = paragraph_bounds(text.text);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const TextRange bounds = paragraphs[p];
        const std::size_t content_end = codec::content_end_of(text.text, bounds);
        const ParagraphStyle style = codec::paragraph_style_for(text, bounds.start, content_end);
        const int heading = content_end > bounds.start ? heading_for(text.style_of(bounds.start, content_end, base.kind).font.scale) : 0;
        for (std::int64_t q = codec::round_half_away(style.indent / 24.0); q > 0; --q)
            out += "> ";
        for (std::uint8_t l = 0; l < style.level; ++l)
            out += "  ";
        if (style.list.kind == ListMarker::Kind::Bullet)
            out += "- ";
        else if (style.list.kind == ListMarker::Kind::Numbered)
            out += fmt::format("{}. ", style.list.number);
        if (heading) {
            out.append(static_cast<std::size_t>(heading), '#');
            out += ' ';
        }
        for (const auto& piece : codec::segments_in(all, bounds.start, content_end)) {
            const RunStyle& s = piece.style;
            std::string open;
            if (codec::is_bold(s.font) && !heading)
                open += "**";
            if (s.font.italic)
                open += "*";
            if (s.strikethrough)
                open += "~~";
            if (s.font.monospaced)
                open += "`";
            const std::string close(open.rbegin(), open.rend());
            const std::string_view body = std::string_view(text.text).substr(piece.start, piece.end - piece.start);
            if (s.link) {
                out += '[';
                out += open;
                out += body;
                out += close;
                out += "](";
                out += *s.link;
                out += ')';
            } else {
                out += open;
                escape_markdown(body, out);
                out += close;
            }
        }
        if (p + 1 < paragraphs.size())
            out += '\n';
    }
    return out;
}

} // namespace zub_spec
