#pragma once

// Timing curves of animated changes. The engine samples them per frame and
// toolkits map them to native timing functions; both must end in one state.

#include <variant>

namespace zub_spec {

namespace curve {
struct Linear {
    friend bool operator==(const Linear&, const Linear&) = default;
};
struct EaseIn {
    friend bool operator==(const EaseIn&, const EaseIn&) = default;
};
struct EaseOut {
    friend bool operator==(const EaseOut&, const EaseOut&) = default;
};
struct EaseInOut {
    friend bool operator==(const EaseInOut&, const EaseInOut&) = default;
};
struct Spring {
    double response = 0.5; // seconds: the period of the undamped oscillation
    double damping = 1; // ratio: 1 is critical, below 1 overshoots
    friend bool operator==(const Spring&, const Spring&) = default;
};
} // namespace curve

struct Curve {
    std::variant<curve::Linear, curve::EaseIn, curve::EaseOut, curve::EaseInOut, curve::Spring> form {};

    // Progress at elapsed time t of duration d (a spring ignores d and may pass 1).
    double fraction(double t, double d) const;
    bool is_settled(double t, double d) const;

    friend bool operator==(const Curve&, const Curve&) = default;
};

} // namespace zub_spec
