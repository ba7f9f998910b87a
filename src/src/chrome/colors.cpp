#include <zubapp/chrome.hpp>

#include <algorithm>

#include <zub_core/system/system.hpp>

namespace zubapp::chrome {

zub_geometry::Color tone(double light, double dark)
{
    return zub_core::dark_mode() ? zub_geometry::Color::rgba(1, 1, 1, dark) : zub_geometry::Color::rgba(0, 0, 0, light);
}

zub_geometry::Color bar_color()
{
    return zub_core::dark_mode() ? zub_geometry::Color::rgb(28.0 / 255, 28.0 / 255, 30.0 / 255)
                                 : zub_geometry::Color::rgb(242.0 / 255, 242.0 / 255, 247.0 / 255);
}

zub_geometry::Color pill_color()
{
    return zub_core::dark_mode() ? zub_geometry::Color::rgb(58.0 / 255, 58.0 / 255, 60.0 / 255) : zub_geometry::Color::rgb(1, 1, 1);
}

zub_geometry::Color elevated()
{
    auto base = zub_core::system_color(zub_spec::SystemColor::WindowBackground);
    if (!zub_core::dark_mode())
        return zub_geometry::Color::rgb(base.r, base.g, base.b);
    auto lift = [](double c) { return std::min(1.0, c + 0.06); };
    return zub_geometry::Color::rgb(lift(base.r), lift(base.g), lift(base.b));
}

} // namespace zubapp::chrome
