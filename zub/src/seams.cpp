#include "seams.hpp"

#include <zub_base/env.hpp>
#include <zub_base/log.hpp>

namespace zub::seams {

// FIXME: the automation server arrives later; a run that asks for it is told once.
void script_init()
{
    if (zub_base::env::get_unicode("ZUBSCRIPT_PORT") && zub_base::env::get_unicode("ZUBSCRIPT_TOKEN"))
        ZUB_WARN("zub_script",
                 "zub-script: ZUBSCRIPT_PORT and ZUBSCRIPT_TOKEN are set, but this build has no automation server; "
                 "none is started");
}

} // namespace zub::seams
