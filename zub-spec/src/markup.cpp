#include <zub_spec/markup.hpp>

#include <zub_base/ascii.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include <zub_base/saturate.hpp>
#include <zub_base/utf8.hpp>
#include <zub_geometry/color.hpp>

#include "detail.hpp"

namespace zub_spec {

namespace {

bool is_well_formed(std::string_view text, const TextRun& run)
{
    return run.start <= run.end && run.end <= text.size() && zub_base::utf8::is_char_boundary(text, run.start)
        && zub_base::utf8::is_char_boundary(text, run.end);
}

} // namespace

void detail::append_hex_rgb(std::string& out, const zub_geometry::Color& color, HexRounding rounding)
{
    static constexpr char digits[] = "0123456789abcdef";
    out.push_back('#');
    for (double component : { color.r, color.g, color.b }) {
        const double scaled = std::clamp(component, 0.0, 1.0) * 255.0;
        const auto n = zub_base::saturating_cast<unsigned>(rounding == HexRounding::Nearest ? std::round(scaled) : scaled);
        out.push_back(digits[(n >> 4) & 15]);
        out.push_back(digits[n & 15]);
    }
}

double detail::point_size(const TextFont& font, double base_size)
{
    const double kind_size = std::visit(detail::Overload {
                                            [&](TextFontKind::Style) { return base_size; },
                                            [](const TextFontKind::System& system) { return system.size; },
                                            [](const TextFontKind::Named& named) { return named.size; },
                                        },
        font.kind.value);
    // fmax, not max: a NaN size becomes the 1-point floor.
    return std::fmax(font.scale * kind_size, 1.0);
}

void escape_markup_in(std::string_view text, std::string& out, MarkupDialect dialect)
{
    for (char c : text) {
        if (c == '\n' && dialect == MarkupDialect::Html)
            out += "<br>";
        else if (auto entity = zub_base::ascii::markup_entity(c); !entity.empty())
            out += entity;
        else
            out.push_back(c);
    }
}

std::string runs_to_markup(std::string_view text, const std::vector<TextRun>& runs, MarkupDialect dialect,
    double base_size)
{
    std::string out;
    out.reserve(text.size() + 24 * runs.size());
    std::size_t cursor = 0;
    for (const auto& run : runs) {
        if (!is_well_formed(text, run))
            continue;
        if (cursor < run.start)
            escape_markup_in(text.substr(cursor, run.start - cursor), out, dialect);
        if (run.link) {
            out += "<a href=\"";
            escape_markup_in(*run.link, out, MarkupDialect::Span);
            out += "\">";
        }
        const bool scaled = run.font.scale != 1.0;
        const double size = detail::point_size(run.font, base_size);
        bool span = false;
        if (dialect == MarkupDialect::Span) {
            span = run.color || run.background || run.font.monospaced || scaled;
            if (span) {
                out += "<span";
                if (run.color) {
                    out += " foreground=\"";
                    detail::append_hex_rgb(out, *run.color, detail::HexRounding::Truncate);
                    out += '"';
                }
                if (run.background) {
                    out += " background=\"";
                    detail::append_hex_rgb(out, *run.background, detail::HexRounding::Truncate);
                    out += '"';
                }
                if (run.font.monospaced)
                    out += " font_family=\"monospace\"";
                // Pango sizes are in 1024ths of a point.
                if (scaled)
                    out += fmt::format(
                        " size=\"{}\"", zub_base::saturating_cast<std::int64_t>(std::round(size * 1024)));
                out += '>';
            }
        } else {
            span = run.color || run.background || scaled;
            if (span) {
                out += "<span style=\"";
                if (run.color) {
                    out += "color:";
                    detail::append_hex_rgb(out, *run.color, detail::HexRounding::Truncate);
                    out += ';';
                }
                if (run.background) {
                    out += "background-color:";
                    detail::append_hex_rgb(out, *run.background, detail::HexRounding::Truncate);
                    out += ';';
                }
                if (scaled)
                    out += "font-size:" + zub_geometry::shortest_decimal(size) + "pt;";
                out += "\">";
            }
            if (run.font.monospaced)
                out += "<code>";
        }
        const bool bold = run.font.weight && *run.font.weight >= FontWeight::Semibold;
        const bool underlined = run.underline != Underline::None;
        if (bold)
            out += "<b>";
        if (run.font.italic)
            out += "<i>";
        if (underlined)
            out += "<u>";
        if (run.strikethrough)
            out += "<s>";
        escape_markup_in(text.substr(run.start, run.end - run.start), out, dialect);
        if (run.strikethrough)
            out += "</s>";
        if (underlined)
            out += "</u>";
        if (run.font.italic)
            out += "</i>";
        if (bold)
            out += "</b>";
        if (dialect == MarkupDialect::Html && run.font.monospaced)
            out += "</code>";
        if (span)
            out += "</span>";
        if (run.link)
            out += "</a>";
        cursor = run.end;
    }
    if (cursor < text.size() && zub_base::utf8::is_char_boundary(text, cursor))
        escape_markup_in(text.substr(cursor), out, dialect);
    return out;
}

} // namespace zub_spec
