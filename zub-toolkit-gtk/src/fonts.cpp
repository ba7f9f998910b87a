// The installed font families with their faces, from Pango's font map.

#include "fonts.hpp"
#include "internal.hpp"
#include "owned.hpp"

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
    zub_base::GFreed<PangoFontFamily*> families;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), zub_base::out(families), &count);
    for (int i = 0; i < count; ++i) {
        const char* name = pango_font_family_get_name(families.get()[i]);
        if (!name || hidden_family(name))
            continue;
        zub_spec::FontFamilyInfo info { name, {} };
        zub_base::GFreed<PangoFontFace*> faces;
        int n = 0;
        pango_font_family_list_faces(families.get()[i], zub_base::out(faces), &n);
        for (int j = 0; j < n; ++j) {
            OwnedFontDescription desc(pango_font_face_describe(faces.get()[j]));
            bool italic = pango_font_description_get_style(desc.get()) != PANGO_STYLE_NORMAL;
            info.faces.push_back(face_of(pango_font_face_get_face_name(faces.get()[j]),
                                         static_cast<int>(pango_font_description_get_weight(desc.get())), italic));
        }
        out.push_back(std::move(info));
    }
    return out;
}

} // namespace zub_toolkit_gtk
