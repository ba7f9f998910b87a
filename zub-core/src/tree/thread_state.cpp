#include "tree/thread_state.hpp"

#include <fmt/core.h>

#include <zub_base/panic.hpp>

namespace zub_core::detail {

void thread_state_destroyed(std::string_view module)
{
    zub_base::fatal(module, fmt::format("{}: cannot access a Thread Local Storage value during or after destruction",
                                        module));
}

} // namespace zub_core::detail
