#include <zub_reactive/trigger.hpp>

namespace zub_reactive {

Trigger Trigger::create_default()
{
    return Trigger(Signal<std::uint64_t>::new_in(Scope::current(), 0, std::source_location::current()));
}

} // namespace zub_reactive
