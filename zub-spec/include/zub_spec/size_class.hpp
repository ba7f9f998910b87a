#pragma once

// The size classes of a window's content area: the width and height bands
// that layouts switch on (below 600 points wide is compact).

#include <cstdint>
#include <string>
#include <string_view>

namespace zub_spec {

enum class WidthClass : std::uint8_t { Compact, Medium, Expanded, Large, ExtraLarge };
enum class HeightClass : std::uint8_t { Compact, Medium, Expanded };

struct SizeClass {
    WidthClass width = WidthClass::Compact;
    HeightClass height = HeightClass::Compact;

    // From the content width and the content height plus the keyboard overlap.
    static SizeClass for_content(double width, double height_with_keyboard);
    static WidthClass width_class(double width);
    static HeightClass height_class(double height_with_keyboard);

    friend bool operator==(const SizeClass&, const SizeClass&) = default;
};

std::string_view debug_text(WidthClass c);
std::string_view debug_text(HeightClass c);
// "SizeClass { width: Medium, height: Compact }"
std::string debug_text(SizeClass c);

} // namespace zub_spec
