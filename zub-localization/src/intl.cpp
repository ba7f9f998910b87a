#include <zub_fluent/builtins.hpp>

#include "number_format.hpp"
#include "tls.hpp"

namespace zub_localization::intl {

void register_functions(zub_fluent::FluentBundle& bundle)
{
    bundle.set_formatter(&format_value);
    // A bundle is new here, so the names are free; nothing to report.
    (void)bundle.add_function("NUMBER", &zub_fluent::number_function);
    (void)bundle.add_function("DATETIME", &datetime_function);
}

} // namespace zub_localization::intl
