#include <zub_pieces/inputs/probes.hpp>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/tree/access.hpp>

namespace zub_pieces {

namespace {

// The names of a composed stepper and number field, declared with the
// framework's others for automation, though no piece here carries them yet.
[[gnu::used]] void declare_composed_input_ids()
{
    (void)ZUB_ELEMENT_ID("stepper");
    (void)ZUB_ELEMENT_ID_KEYED("stepper_decrement", 0);
    (void)ZUB_ELEMENT_ID_KEYED("stepper_increment", 0);
    (void)ZUB_ELEMENT_ID("number_field");
}

} // namespace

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
