#pragma once

// The browser's catalogs installed on this thread, English chosen, as the
// launch routine would install them.

#include <vector>

#include <zub_localization/state.hpp>
#include <zub_localization_ui/localized_text.hpp>
#include <zubapp/res.hpp>

namespace test_catalogs {

inline void install(std::string_view locale = "en")
{
    std::vector<zub_localization::CatalogEntry> entries;
    for (const auto& [tag, text] : zubapp::res::catalogs())
        entries.push_back({ tag, text });
    zub_localization_ui::install(zubapp::res::DEVELOPMENT_LANGUAGE, entries);
    zub_localization::set_locale(locale);
}

} // namespace test_catalogs
