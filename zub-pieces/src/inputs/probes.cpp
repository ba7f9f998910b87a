#include <zub_pieces/inputs/probes.hpp>

#include <zub_core/tree/access.hpp>

namespace zub_pieces {

using zub_spec::Cap;
using zub_spec::Support;

Support probes::composed_at_least(Support support)
{
    return support == Support::Unsupported ? Support::Emulated : support;
}

Support searchfield::support() { return zub_core::tree::capability(Cap::SearchField); }
Support stepper::support() { return probes::composed_at_least(zub_core::tree::capability(Cap::Stepper)); }
Support datetime::support() { return probes::composed_at_least(zub_core::tree::capability(Cap::DateTimePicker)); }

} // namespace zub_pieces
