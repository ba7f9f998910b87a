#pragma once

// Small helpers shared by the package's sources.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <zub_base/panic.hpp>

namespace zub_spec::detail {

// The fixed name of an enumeration value; a value outside the enumeration is
// a programming error.
template <class Enum, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, Enum value, std::string_view type)
{
    auto index = static_cast<std::size_t>(value);
    if (index >= N)
        zub_base::panic(fmt::format("{} value {} is out of range", type, index));
    return names[index];
}

// Trims characters with the Unicode White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);

// A decimal floating-point number filling the whole text: optional sign,
// digits, fraction and exponent, or the words for infinity and not-a-number.
std::optional<double> parse_decimal(std::string_view text);

} // namespace zub_spec::detail

namespace zub_spec {
struct TextFont;
}
namespace zub_geometry {
struct Color;
}

namespace zub_spec::detail {

// The point size a font renders at: text styles take `base_size`, the others
// their own size, times the scale, never below 1 point (a NaN gives 1 too).
double point_size(const TextFont& font, double base_size);

// "#rrggbb" with each component clamped to 0 … 1 (a NaN counts as 0) and
// scaled to 255, truncated or rounded half away from zero; alpha is dropped.
enum class HexRounding : unsigned char { Truncate, Nearest };
void append_hex_rgb(std::string& out, const zub_geometry::Color& color, HexRounding rounding);

// Visits a variant with one lambda per alternative.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

} // namespace zub_spec::detail
