#pragma once

// A switch bound both ways to a flag signal, and a slider bound both ways
// to a number signal with a range and an optional snapping step.

#include <optional>
#include <utility>

#include <zub_core/build/build.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_pieces::leaves {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

class Toggle {
public:
    explicit Toggle(zub_reactive::Signal<bool> value) : m_value(value) {}

    // Fixed, a signal or a callback.
    template <class F>
    Toggle enabled(F&& flag) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    zub_reactive::Signal<bool> m_value;
    canvas::Reactive<bool> m_enabled { true };
};

inline Toggle toggle(zub_reactive::Signal<bool> value) { return Toggle(value); }

// What a slider stores for a value it reports, none for a value to ignore.
// A step above 0 snaps to min + step × k (k rounded half away from zero) and
// keeps the result in [min, max]; without one the value is stored as
// reported. Snapping needs a usable range: min ≤ max, all finite; otherwise
// the value is stored as reported. A NaN report is never stored.
std::optional<double> slider_value(double reported, double min, double max, std::optional<double> step);

class Slider {
public:
    Slider(zub_reactive::Signal<double> value, double min, double max) : m_value(value), m_min(min), m_max(max) {}

    Slider step(double step) &&
    {
        m_step = step;
        return std::move(*this);
    }
    template <class F>
    Slider enabled(F&& flag) &&
    {
        m_enabled = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    zub_reactive::Signal<double> m_value;
    double m_min;
    double m_max;
    std::optional<double> m_step;
    canvas::Reactive<bool> m_enabled { true };
};

inline Slider slider(zub_reactive::Signal<double> value, double min, double max) { return Slider(value, min, max); }

} // namespace zub_pieces::leaves
