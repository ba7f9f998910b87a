#include "internal.hpp"
#include "owned.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <zub_base/log.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

using Style = zub_spec::TextFontKind::Style;

// Point sizes of the text styles, in GTK's logical pixels, with the weight
// a style carries of its own.
struct StyleFace {
    double size;
    PangoWeight weight;
};

StyleFace style_face(Style style)
{
    switch (style) {
    case Style::LargeTitle: return { 28, PANGO_WEIGHT_NORMAL };
    case Style::Title1: return { 24, PANGO_WEIGHT_NORMAL };
    case Style::Title2: return { 20, PANGO_WEIGHT_NORMAL };
    case Style::Title3: return { 17, PANGO_WEIGHT_NORMAL };
    case Style::Headline: return { 14, PANGO_WEIGHT_BOLD };
    case Style::Subheadline: return { 12, PANGO_WEIGHT_NORMAL };
    case Style::Body: return { 14, PANGO_WEIGHT_NORMAL };
    case Style::Callout: return { 13, PANGO_WEIGHT_NORMAL };
    case Style::Footnote: return { 12, PANGO_WEIGHT_NORMAL };
    case Style::Caption1: return { 11, PANGO_WEIGHT_NORMAL };
    case Style::Caption2: return { 10, PANGO_WEIGHT_NORMAL };
    }
    return { 14, PANGO_WEIGHT_NORMAL };
}


guint16 channel(double v)
{
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

bool is_boundary(std::string_view text, std::size_t at)
{
    if (at == 0 || at == text.size())
        return true;
    return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

void add_color(PangoAttrList* list, zub_geometry::Color c, bool background, guint start, guint end)
{
    PangoAttribute* a = background ? pango_attr_background_new(channel(c.r), channel(c.g), channel(c.b))
                                   : pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b));
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_change(list, a);
    PangoAttribute* alpha = background ? pango_attr_background_alpha_new(channel(c.a))
                                       : pango_attr_foreground_alpha_new(channel(c.a));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_change(list, alpha);
}

void append_escaped(std::string& out, std::string_view text)
{
    zub_base::OwnedString escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    out += escaped.get();
}

} // namespace

PangoWeight pango_weight(zub_spec::FontWeight weight)
{
    return static_cast<PangoWeight>(zub_spec::css_weight(weight));
}

bool family_exists(const std::string& family)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    zub_base::GFreed<PangoFontFamily*> families;
    int count = 0;
    pango_font_map_list_families(map, zub_base::out(families), &count);
    for (int i = 0; i < count; ++i)
        if (g_ascii_strcasecmp(pango_font_family_get_name(families.get()[i]), family.c_str()) == 0)
            return true;
    return false;
}

PangoFontDescription* font_description(const zub_spec::TextFont& font)
{
    PangoFontDescription* desc = pango_font_description_new();
    double size = 14;
    std::optional<PangoWeight> weight;
    if (auto* style = std::get_if<Style>(&font.kind.value)) {
        StyleFace face = style_face(*style);
        size = face.size;
        if (face.weight != PANGO_WEIGHT_NORMAL)
            weight = face.weight;
    } else if (auto* system = std::get_if<zub_spec::TextFontKind::System>(&font.kind.value)) {
        size = system->size;
    } else if (auto* named = std::get_if<zub_spec::TextFontKind::Named>(&font.kind.value)) {
        size = named->size;
        if (family_exists(named->family)) {
            pango_font_description_set_family(desc, named->family.c_str());
        } else {
            ZUB_WARN(LOG_TARGET,
                     "unknown font family \"{}\" — falling back to the system font (is the file in the project's "
                     "fonts/ directory?)",
                     named->family);
        }
    }
    bool named_face = std::holds_alternative<zub_spec::TextFontKind::Named>(font.kind.value);
    if (!named_face && font.monospaced)
        pango_font_description_set_family(desc, "Monospace");
    if (font.weight)
        weight = pango_weight(*font.weight);
    if (weight)
        pango_font_description_set_weight(desc, *weight);
    if (font.scale != 1.0)
        size = std::max(size * font.scale, 1.0);
    size = std::max(size, 1.0);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    if (font.italic)
        pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    return desc;
}

bool valid_run_range(std::string_view text, std::size_t start, std::size_t end)
{
    return start <= end && end <= text.size() && is_boundary(text, start) && is_boundary(text, end);
}

PangoAttrList* label_attributes(std::string_view text, const zub_spec::TextFont& font,
                                std::optional<zub_geometry::Color> color, const std::vector<zub_spec::TextRun>& runs)
{
    PangoAttrList* list = pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_font_desc_new(OwnedFontDescription(font_description(font)).get()));
    if (font.monospaced_digits
        && !std::holds_alternative<zub_spec::TextFontKind::Named>(font.kind.value))
        pango_attr_list_insert(list, pango_attr_font_features_new("tnum"));
    if (color)
        add_color(list, *color, false, 0, PANGO_ATTR_INDEX_TO_TEXT_END);
    for (const auto& run : runs) {
        if (!valid_run_range(text, run.start, run.end))
            continue;
        auto start = static_cast<guint>(run.start);
        auto end = static_cast<guint>(run.end);
        PangoAttribute* f = pango_attr_font_desc_new(OwnedFontDescription(font_description(run.font)).get());
        f->start_index = start;
        f->end_index = end;
        pango_attr_list_change(list, f);
        if (run.color)
            add_color(list, *run.color, false, start, end);
        if (run.background)
            add_color(list, *run.background, true, start, end);
        PangoUnderline underline = PANGO_UNDERLINE_NONE;
        switch (run.underline) {
        case zub_spec::Underline::None: break;
        case zub_spec::Underline::Single: underline = PANGO_UNDERLINE_SINGLE; break;
        case zub_spec::Underline::Double: underline = PANGO_UNDERLINE_DOUBLE; break;
        // Pango draws no dotted line; its error line is the nearest.
        case zub_spec::Underline::Dotted:
        case zub_spec::Underline::Wavy: underline = PANGO_UNDERLINE_ERROR; break;
        }
        if (underline != PANGO_UNDERLINE_NONE) {
            PangoAttribute* u = pango_attr_underline_new(underline);
            u->start_index = start;
            u->end_index = end;
            pango_attr_list_change(list, u);
        }
        if (run.strikethrough) {
            PangoAttribute* s = pango_attr_strikethrough_new(TRUE);
            s->start_index = start;
            s->end_index = end;
            pango_attr_list_change(list, s);
        }
    }
    return list;
}

std::string link_markup(std::string_view text, const std::vector<zub_spec::TextRun>& runs)
{
    // Links may not nest or overlap in markup: a later run's link starting
    // inside an earlier one is dropped.
    std::vector<const zub_spec::TextRun*> links;
    for (const auto& run : runs) {
        if (run.link && valid_run_range(text, run.start, run.end) && run.start < run.end)
            links.push_back(&run);
    }
    std::stable_sort(links.begin(), links.end(), [](auto* a, auto* b) { return a->start < b->start; });
    std::string out;
    std::size_t at = 0;
    for (const auto* run : links) {
        if (run->start < at)
            continue;
        append_escaped(out, text.substr(at, run->start - at));
        out += "<a href=\"";
        append_escaped(out, *run->link);
        out += "\">";
        append_escaped(out, text.substr(run->start, run->end - run->start));
        out += "</a>";
        at = run->end;
    }
    append_escaped(out, text.substr(at));
    return out;
}

} // namespace zub_toolkit_gtk::detail
