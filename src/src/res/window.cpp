#include <zubapp/res.hpp>

#include "res/catalog_data.hpp"

namespace zubapp::res {

std::span<const zub_spec::WindowOptions::Catalog> catalogs() { return detail::catalog_data(); }

std::string app_title() { return tr("app_title").format(); }

zub_spec::WindowOptions window_options()
{
    zub_spec::WindowOptions options;
    options.dev_language = DEVELOPMENT_LANGUAGE;
    options.catalogs = catalogs();
    options.title_provider = &app_title;
    options.width = 1280;
    options.height = 840;
    options.min_size = zub_spec::WindowSize { 360, 420 };
    options.version = std::string(VERSION);
    return options;
}

} // namespace zubapp::res
