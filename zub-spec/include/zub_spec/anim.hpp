#pragma once

// An animation description: the engine stores it per node or as the current
// animation and hands it to the toolkit with frame changes and patches.

#include <cstdint>

#include <zub_spec/curve.hpp>

namespace zub_spec {

struct AnimSpec {
    Curve curve {}; // the variant's position is the curve index
    std::uint32_t duration_ms = 0;
    std::uint32_t delay_ms = 0;
    friend bool operator==(const AnimSpec&, const AnimSpec&) = default;
};

} // namespace zub_spec
