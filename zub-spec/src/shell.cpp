#include <zub_spec/shell.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include <unicode/uchar.h>

#include <zub_base/utf8.hpp>

#include "detail.hpp"

namespace zub_spec {

std::optional<std::string> Badge::shown_text() const
{
    return std::visit(detail::Overload {
                          [](const None&) -> std::optional<std::string> { return std::nullopt; },
                          [](const Count& c) -> std::optional<std::string> {
                              if (c.count == 0)
                                  return std::nullopt;
                              return std::to_string(c.count);
                          },
                          [](const Dot&) -> std::optional<std::string> { return std::string("\u2022"); },
                          [](const Text& t) -> std::optional<std::string> {
                              if (t.text.empty())
                                  return std::nullopt;
                              return t.text;
                          },
                      },
                      value);
}

double clamp_progress(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

namespace {
std::u32string lower_key(std::string_view text)
{
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto cp = zub_base::utf8::decode(text, pos);
        out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp.value_or(zub_base::utf8::REPLACEMENT)))));
    }
    return out;
}
} // namespace

std::vector<Application> sorted_for_display(std::vector<Application> apps)
{
    std::stable_sort(apps.begin(), apps.end(),
                     [](const Application& a, const Application& b) { return lower_key(a.name) < lower_key(b.name); });
    std::vector<Application> out;
    for (auto& app : apps) {
        if (std::find(out.begin(), out.end(), app) == out.end())
            out.push_back(std::move(app));
    }
    return out;
}

std::string ApplicationError::message() const
{
    switch (kind) {
    case Kind::BadAddress:
        return "the address cannot be opened: " + detail;
    case Kind::NotFound:
        return "no such application: " + detail;
    case Kind::Failed:
        break;
    }
    return "the application could not open the address: " + detail;
}

zub_geometry::Color system_color_fallback(SystemColor role, Appearance appearance)
{
    struct Pair {
        std::uint32_t light;
        std::uint32_t dark;
    };
    static constexpr std::array<Pair, 5> table { {
        { 0x0A66FF, 0x3F83FF },
        { 0x1D1D1F, 0xF5F5F7 },
        { 0x6E6E73, 0x98989D },
        { 0xFFFFFF, 0x1E1E20 },
        { 0xF2F2F7, 0x2C2C2E },
    } };
    auto index = static_cast<std::size_t>(role);
    if (index >= table.size())
        zub_base::panic("SystemColor value is out of range");
    std::uint32_t rgb = appearance == Appearance::Dark ? table[index].dark : table[index].light;
    auto channel = [rgb](int shift) { return static_cast<double>((rgb >> shift) & 0xFF) / 255.0; };
    return zub_geometry::Color::rgb(channel(16), channel(8), channel(0));
}

zub_base::Result<NativeSnapshot, PixelDataError> NativeSnapshot::make(std::uint32_t width, std::uint32_t height,
                                                                      double scale, SharedBytes rgba)
{
    ZUB_TRY(check_rgba(width, height, scale, rgba ? rgba->size() : 0));
    return NativeSnapshot(width, height, scale, std::move(rgba));
}

} // namespace zub_spec
