#include <zub_core/testing/switches.hpp>

#include <atomic>

#include <zub_base/env.hpp>

#include "testing/switch_value.hpp"

namespace zub_core::testing {

namespace detail {

bool switch_on(const char* name)
{
    auto value = zub_base::env::get_unicode(name);
    return value && *value == "1";
}

bool read_forced() { return switch_on("ZUB_TEST_FAST") || switch_on("ZUB_REDUCE_MOTION"); }

} // namespace detail

namespace {
std::atomic<ReduceMotionFlag> g_flag { nullptr };
} // namespace

bool forced_reduce_motion()
{
    static const bool forced = detail::read_forced();
    return forced;
}

bool fast_animations()
{
    if (forced_reduce_motion())
        return true;
    ReduceMotionFlag flag = g_flag.load(std::memory_order_acquire);
    return flag && flag();
}

void install_reduce_motion_flag(ReduceMotionFlag flag) { g_flag.store(flag, std::memory_order_release); }

} // namespace zub_core::testing
