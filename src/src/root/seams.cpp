#include "root/seams.hpp"

#include <vector>

#include <zub_piece_settings/general.hpp>
#include <zub_piece_settings/install.hpp>

namespace zubapp::root_seams {

void install_settings()
{
    using namespace zub_piece_settings;
    // The catalog languages, each named in its own language.
    static const std::vector<Language> LANGUAGES {
        { "ar", "العربية" }, { "de", "Deutsch" }, { "en", "English" }, { "es", "Español" }, { "fr", "Français" },
        { "hi", "हिन्दी" }, { "id", "Bahasa Indonesia" }, { "it", "Italiano" }, { "ja", "日本語" }, { "ko", "한국어" },
        { "pt-BR", "Português (Brasil)" }, { "ru", "Русский" }, { "zh-CN", "简体中文" },
    };
    static_cast<void>(Preferences().group(general_group(LANGUAGES)).about(About::from_manifest()).install());
}

} // namespace zubapp::root_seams
