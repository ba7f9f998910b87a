#pragma once

// Small encoded images made in the test by other writers than ours
// (gdk-pixbuf's savers, libwebp, giflib), and header patches that make an
// image claim another size.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zub_toolkit_gtk::testing {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;
using PixelFn = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;

// The pattern the fixtures carry: distinct opaque colours, and a
// transparent top-left pixel where the format has alpha.
Rgba pattern(std::uint32_t x, std::uint32_t y);
Rgba opaque_pattern(std::uint32_t x, std::uint32_t y);

// Through gdk-pixbuf's saver of that type ("png", "jpeg", "bmp", "ico", "tiff"), with its options.
Bytes pixbuf_encoded(const char* type, std::uint32_t width, std::uint32_t height, const PixelFn& pixel,
                     const std::vector<std::pair<std::string, std::string>>& options = {});
Bytes webp_lossless(std::uint32_t width, std::uint32_t height, const PixelFn& pixel);
// A GIF of the first eight colours of `palette`; index 7 is transparent when asked.
Bytes gif_encoded(std::uint32_t width, std::uint32_t height, const std::function<int(std::uint32_t, std::uint32_t)>& index,
                  const std::vector<Rgba>& palette, bool transparent_7, bool interlaced);

// An animated WebP (through libwebp's animation encoder), one lossless frame
// a function, each shown for 100 ms.
Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<PixelFn>& frames);
// A run-length BMP of 8 or 4 bits a pixel: each row as runs of one index.
Bytes bmp_run_length(int bits, std::uint32_t width, std::uint32_t height,
                     const std::function<int(std::uint32_t, std::uint32_t)>& index, const std::vector<Rgba>& palette);
// A run-length BMP whose codes after the palette are given as they are.
Bytes bmp_run_length_codes(int bits, std::uint32_t width, std::uint32_t height, const std::vector<Rgba>& palette,
                           const Bytes& codes);

// The same bytes claiming another pixel size in their header.
Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height);
Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height);
Bytes gif_claiming(Bytes gif, std::uint16_t width, std::uint16_t height);
Bytes webp_claiming(Bytes webp, std::uint32_t width, std::uint32_t height); // lossless, at most 16384 a side
Bytes bmp_claiming(Bytes bmp, std::int32_t width, std::int32_t height);
// An icon whose one entry is this PNG.
Bytes ico_of_png(const Bytes& png);

// A PNG with an iCCP chunk holding the profile, right after its header.
Bytes with_icc_profile(const Bytes& png, const Bytes& profile);

// A JPEG with an EXIF segment (APP1) inserted after its start marker.
Bytes with_exif(const Bytes& jpeg, const Bytes& tiff);

} // namespace zub_toolkit_gtk::testing
