#include <zub_fonts/registration.hpp>

#include <fontconfig/fontconfig.h>

#include <zub_base/log.hpp>
#include <zub_fonts/fonts.hpp>

namespace zub_fonts {

Registration register_font_files(const std::vector<std::filesystem::path>& files)
{
    Registration result;
    if (files.empty())
        return result;
    // Null means the current configuration, which Pango's font map reads.
    if (!FcInit()) {
        for (const auto& file : files)
            ZUB_WARN("zub_fonts", "zub-fonts: could not register {}: fontconfig did not start", file.string());
        result.refused = files;
        return result;
    }
    for (const auto& file : files) {
        const auto* name = reinterpret_cast<const FcChar8*>(file.c_str());
        if (FcConfigAppFontAddFile(nullptr, name)) {
            result.registered.push_back(file);
        } else {
            ZUB_WARN("zub_fonts", "zub-fonts: could not register {}", file.string());
            result.refused.push_back(file);
        }
    }
    return result;
}

Registration register_bundled_fonts()
{
    return register_font_files(bundled_fonts());
}

} // namespace zub_fonts
