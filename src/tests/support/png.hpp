#pragma once

// Images for the site-icon tests: a PNG of one colour, and one whose header
// (with a valid checksum) names any size.

#include <cstdint>
#include <cstring>
#include <vector>

#include <codec.hpp>

namespace test_png {

using Bytes = std::vector<std::uint8_t>;

inline Bytes png(std::uint32_t width, std::uint32_t height, std::uint32_t argb = 0xFF3366CC)
{
    namespace images = zub_toolkit_gtk::images;
    images::Pixels p;
    p.width = width;
    p.height = height;
    p.has_alpha = true;
    p.data.resize(p.stride() * height);
    for (std::size_t i = 0; i < std::size_t { width } * height; ++i)
        std::memcpy(p.data.data() + i * 4, &argb, 4);
    auto out = images::encode(images::view_of(p), zub_spec::ImageFormat::Png, std::nullopt);
    return out.is_ok() ? out.value() : Bytes {};
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

inline Bytes png_claiming(std::uint32_t width, std::uint32_t height)
{
    Bytes b = png(2, 2);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, crc32(b.data() + 12, 17));
    return b;
}

} // namespace test_png
