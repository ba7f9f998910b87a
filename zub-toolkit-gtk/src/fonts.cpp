// The installed font families with their faces, from Pango's font map.

#include "fonts.hpp"
#include "internal.hpp"

#include <pango/pangocairo.h>

#include <zub_base/panic.hpp>

namespace zub_toolkit_gtk {

bool hidden_family(std::string_view name)
{
    return !name.empty() && name.front() == '.';
}

zub_spec::FontFace face_of(const char* name, int pango_weight, bool italic)
{
    auto css = static_cast<std::uint16_t>(std::clamp(pango_weight, 0, 1000));
    zub_spec::FontWeight weight = zub_spec::font_weight_from_css(css);
    std::string face = name && *name ? std::string(name) : zub_spec::FontFace::synthesized_name(weight, italic);
    return { std::move(face), italic, weight };
}

std::vector<zub_spec::FontFamilyInfo> Gtk::font_families()
{
    if (!detail::on_main_thread())
        zub_base::fatal(LOG_TARGET, "zub-toolkit-gtk runs on the main thread");
    std::vector<zub_spec::FontFamilyInfo> out;
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    for (int i = 0; i < count; ++i) {
        const char* name = pango_font_family_get_name(families[i]);
        if (!name || hidden_family(name))
            continue;
        zub_spec::FontFamilyInfo info { name, {} };
        PangoFontFace** faces = nullptr;
        int n = 0;
        pango_font_family_list_faces(families[i], &faces, &n);
        for (int j = 0; j < n; ++j) {
            PangoFontDescription* desc = pango_font_face_describe(faces[j]);
            bool italic = pango_font_description_get_style(desc) != PANGO_STYLE_NORMAL;
            info.faces.push_back(face_of(pango_font_face_get_face_name(faces[j]),
                                         static_cast<int>(pango_font_description_get_weight(desc)), italic));
            pango_font_description_free(desc);
        }
        g_free(faces);
        out.push_back(std::move(info));
    }
    g_free(families);
    return out;
}

} // namespace zub_toolkit_gtk
