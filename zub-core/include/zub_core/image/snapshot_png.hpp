#pragma once

// A window snapshot's RGBA rows as PNG bytes: what screenshot steps send and
// the launch-time drive writes to its files.

#include <cstdint>
#include <optional>
#include <vector>

#include <zub_spec/toolkit.hpp>

namespace zub_core::image {

// None for an empty snapshot, one whose bytes do not match its size, or when
// the encoder refuses the rows.
std::optional<std::vector<std::uint8_t>> encode_snapshot_png(const zub_spec::NativeSnapshot& shot);

} // namespace zub_core::image
