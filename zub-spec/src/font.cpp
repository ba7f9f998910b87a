#include <zub_spec/font.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include <zub_base/parse.hpp>
#include <zub_base/utf8.hpp>

#include "detail.hpp"

namespace zub_spec {

namespace {

constexpr std::array<std::string_view, 9> FACE_NAMES {
    "Ultra Light", "Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Heavy", "Black",
};

int position(FontWeight weight) { return static_cast<int>(weight); }

// Picks the face with the smallest (slant mismatch, distance, lighter) key;
// strict comparison keeps the earlier face on equal keys.
template <class Distance>
std::optional<FontFace> best_face(const std::vector<FontFace>& faces, bool italic, Distance distance)
{
    std::optional<FontFace> best;
    std::tuple<int, int, int> best_key {};
    for (const FontFace& face : faces) {
        auto [apart, lighter] = distance(face);
        std::tuple<int, int, int> key { face.italic != italic ? 1 : 0, apart, lighter ? 1 : 0 };
        if (!best || key < best_key) {
            best = face;
            best_key = key;
        }
    }
    return best;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + separator.size());
    }
}

} // namespace

std::uint16_t css_weight(FontWeight weight) { return static_cast<std::uint16_t>(100 * (position(weight) + 1)); }

std::string_view face_name(FontWeight weight) { return detail::name_of(FACE_NAMES, weight, "FontWeight"); }

FontWeight font_weight_from_css(std::uint16_t css)
{
    int clamped = std::clamp<int>(css, 100, 900);
    int hundreds = (clamped + 50) / 100; // 1 … 9, fifties up
    return static_cast<FontWeight>(hundreds - 1);
}

std::string FontFace::synthesized_name(FontWeight weight, bool italic)
{
    std::string name(face_name(weight));
    if (italic)
        name += " Italic";
    return name;
}

bool FontFamilyInfo::has_italic() const
{
    return std::any_of(faces.begin(), faces.end(), [](const FontFace& f) { return f.italic; });
}

bool FontFamilyInfo::has_bold() const
{
    return std::any_of(faces.begin(), faces.end(), [](const FontFace& f) {
        return f.weight == FontWeight::Bold || f.weight == FontWeight::Heavy || f.weight == FontWeight::Black;
    });
}

std::optional<FontFace> FontFamilyInfo::face_for(FontWeight weight, bool italic) const
{
    return best_face(faces, italic, [&](const FontFace& face) {
        return std::pair { std::abs(position(face.weight) - position(weight)) * 100,
                           position(face.weight) < position(weight) };
    });
}

std::optional<FontFace> FontFamilyInfo::face_for(std::uint16_t css, bool italic) const
{
    return best_face(faces, italic, [&](const FontFace& face) {
        int face_css = css_weight(face.weight);
        return std::pair { std::abs(face_css - int { css }), face_css < int { css } };
    });
}

std::optional<std::uint16_t> CanvasFont::css_weight() const
{
    if (!weight)
        return std::nullopt;
    return zub_spec::css_weight(*weight);
}

double TextAnchor::pack() const { return static_cast<int>(horizontal) * 4 + static_cast<int>(vertical); }

TextAnchor TextAnchor::unpack(double packed)
{
    // std::round rounds halves away from zero; the clamp happens before the
    // cast so that huge values cannot overflow.
    double n = std::isnan(packed) ? 0 : std::clamp(std::round(packed), 0.0, 11.0);
    int k = static_cast<int>(n);
    return { static_cast<Horizontal>(k / 4), static_cast<Vertical>(k % 4) };
}

zub_geometry::Point TextAnchor::place(zub_geometry::Point at, const TextMetrics& metrics) const
{
    const double width = metrics.size.width, height = metrics.size.height;
    double x = at.x, y = at.y;
    switch (horizontal) {
    case Horizontal::Start: break;
    case Horizontal::Center: x -= width / 2; break;
    case Horizontal::End: x -= width; break;
    }
    switch (vertical) {
    case Vertical::Top: break;
    case Vertical::Middle: y -= height / 2; break;
    case Vertical::Baseline: y -= metrics.baseline; break;
    case Vertical::Bottom: y -= height; break;
    }
    return { x, y };
}

TextMetrics TextMetrics::approximate(std::string_view text, double size)
{
    double width = 0.6 * size * static_cast<double>(zub_base::utf8::code_point_count(text));
    double height = 1.2 * size;
    return { { 0, 0, width, height }, { width, height }, 0.9 * size, 0.7 * size };
}

std::vector<FontFamilyInfo> parse_font_list(std::string_view text)
{
    std::vector<FontFamilyInfo> families;
    if (text.empty())
        return families;
    for (std::string_view record : split(text, "\x1e")) {
        auto fields = split(record, "\x1f");
        std::string_view name = detail::trim_white_space(fields[0]);
        if (name.empty())
            continue;
        FontFamilyInfo family { std::string(name), {} };
        // A last group of fewer than three fields is ignored.
        for (std::size_t i = 1; i + 3 <= fields.size(); i += 3) {
            auto css = zub_base::parse::decimal<std::uint16_t>(detail::trim_white_space(fields[i + 1]));
            if (!css)
                continue;
            FontWeight weight = font_weight_from_css(*css);
            std::string_view italic_field = detail::trim_white_space(fields[i + 2]);
            bool italic = italic_field == "true" || italic_field == "1";
            bool taken = std::any_of(family.faces.begin(), family.faces.end(), [&](const FontFace& f) {
                return f.weight == weight && f.italic == italic;
            });
            if (taken)
                continue;
            std::string_view face = detail::trim_white_space(fields[i]);
            family.faces.push_back({ face.empty() ? FontFace::synthesized_name(weight, italic) : std::string(face),
                                     italic, weight });
        }
        families.push_back(std::move(family));
    }
    return families;
}

} // namespace zub_spec
