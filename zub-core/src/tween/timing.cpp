#include <zub_core/tween/timing.hpp>

#include <algorithm>
#include <cmath>

namespace zub_core::tween {

Timing::Sample Timing::sample(double elapsed) const
{
    double local = elapsed - delay / 1000.0;
    if (local < 0 || !std::isfinite(local))
        return { false, 0 };
    const double d = std::max(duration / 1000.0, 0.0);
    if (d <= 0)
        return { true, 1 };
    const double cycle = std::floor(local / d);
    if (repeat_count != FOREVER) {
        const double cycles = static_cast<double>(repeat_count) + 1;
        if (cycle >= cycles) {
            // An even number of reversed cycles ends where it began.
            const bool back_at_start = auto_reverse && std::fmod(cycles, 2) == 0;
            return { true, back_at_start ? 0.0 : 1.0 };
        }
    }
    local -= d * cycle;
    if (auto_reverse && std::fmod(cycle, 2) == 1)
        local = d - local;
    return { false, curve.fraction(local, d) };
}

} // namespace zub_core::tween
