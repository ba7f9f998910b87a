#include <zub_geometry/geometry.hpp>

#include <cmath>

#include <fmt/format.h>

namespace zub_geometry {

std::string debug_number(double value)
{
    std::string text = fmt::format("{}", value);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string debug_text(Point p)
{
    return fmt::format("Point {{ x: {}, y: {} }}", debug_number(p.x), debug_number(p.y));
}

std::string debug_text(Size s)
{
    return fmt::format("Size {{ width: {}, height: {} }}", debug_number(s.width), debug_number(s.height));
}

std::string debug_text(Rect r)
{
    return fmt::format("Rect {{ x: {}, y: {}, width: {}, height: {} }}", debug_number(r.x), debug_number(r.y),
                       debug_number(r.width), debug_number(r.height));
}

} // namespace zub_geometry
