#pragma once

// The automation layer's own small codecs: a PNG reader for window captures
// (8- and 16-bit grey, grey with alpha, RGB and RGBA, not interlaced) with
// its DEFLATE decompressor, and base64 for captures sent over the protocol.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>

namespace zub_script {

namespace png {

// 8-bit RGBA rows, top to bottom, with no gaps.
struct Rgba {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Red, green, blue, alpha; none outside the image.
    std::optional<std::array<std::uint8_t, 4>> pixel(std::uint32_t x, std::uint32_t y) const;
};

zub_base::Result<Rgba, std::string> decode(std::span<const std::uint8_t> bytes);

// Raw DEFLATE data, without the zlib wrapper.
zub_base::Result<std::vector<std::uint8_t>, std::string> inflate(std::span<const std::uint8_t> data);

} // namespace png

std::string b64encode(std::span<const std::uint8_t> bytes);
// Lenient: never fails; what it cannot read counts as zero bits.
std::vector<std::uint8_t> b64decode(std::string_view text);

} // namespace zub_script
