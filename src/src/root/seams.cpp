#include "root/seams.hpp"

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>

namespace zubapp::root_seams {

void install_fixtures()
{
    if (zub_base::env::get_unicode("VELTO_FIXTURES") == "1")
        zub_base::log::write(zub_base::log::Level::Warn, "zubapp", "fixture content is not in this build; fixture mode stays off");
}

} // namespace zubapp::root_seams
