#include <zub_spec/size_class.hpp>

#include <array>

#include <fmt/format.h>

#include "detail.hpp"

namespace zub_spec {

WidthClass SizeClass::width_class(double width)
{
    if (width >= 1600)
        return WidthClass::ExtraLarge;
    if (width >= 1200)
        return WidthClass::Large;
    if (width >= 840)
        return WidthClass::Expanded;
    if (width >= 600)
        return WidthClass::Medium;
    return WidthClass::Compact;
}

HeightClass SizeClass::height_class(double height)
{
    if (height >= 900)
        return HeightClass::Expanded;
    if (height >= 480)
        return HeightClass::Medium;
    return HeightClass::Compact;
}

SizeClass SizeClass::for_content(double width, double height_with_keyboard)
{
    return { width_class(width), height_class(height_with_keyboard) };
}

std::string_view debug_text(WidthClass c)
{
    static constexpr std::array<std::string_view, 5> names { "Compact", "Medium", "Expanded", "Large", "ExtraLarge" };
    return detail::name_of(names, c, "WidthClass");
}

std::string_view debug_text(HeightClass c)
{
    static constexpr std::array<std::string_view, 3> names { "Compact", "Medium", "Expanded" };
    return detail::name_of(names, c, "HeightClass");
}

std::string debug_text(SizeClass c)
{
    return fmt::format("SizeClass {{ width: {}, height: {} }}", debug_text(c.width), debug_text(c.height));
}

} // namespace zub_spec
