#include "app_seams.hpp"

#include <zub_base/log.hpp>

namespace zub_core::app_seams {

// FIXME: the automation layer arrives later.
void autodrive(std::string_view)
{
    ZUB_WARN("zub_core", "zub-core: ZUB_AUTODRIVE is set, but this build has no automated drive; it is ignored");
}

} // namespace zub_core::app_seams
