#pragma once

// A timing curve run over time: delay, duration, repeats and auto-reverse.

#include <cstdint>

#include <zub_spec/curve.hpp>

namespace zub_core::tween {

struct Timing {
    static constexpr std::uint32_t FOREVER = ~std::uint32_t { 0 };

    struct Sample {
        bool finished = false;
        double progress = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    zub_spec::Curve curve {};
    std::uint32_t duration = 0; // milliseconds, per cycle
    std::uint32_t delay = 0; // milliseconds
    std::uint32_t repeat_count = 0; // cycles after the first; FOREVER repeats for ever
    bool auto_reverse = false;

    // `elapsed` in seconds since the start. Before the delay is over (or for
    // a time that is not a finite number) nothing has started.
    Sample sample(double elapsed) const;
};

} // namespace zub_core::tween
