#pragma once

#include <cstdint>

namespace zub_part_preferences {

// The framework's appearance choice, stored as "light", "dark" or "system".
enum class Appearance : std::uint8_t { Light = 0, Dark = 1, System = 2 };

} // namespace zub_part_preferences
