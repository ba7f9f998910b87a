// WebP through libwebp (still images); the colour profile and EXIF come from
// the container's own chunks.

#include "codec.hpp"

#include <webp/decode.h>

#include <cstring>

namespace zub_toolkit_gtk::images::detail {

namespace {

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t { p[0] } | std::uint32_t { p[1] } << 8 | std::uint32_t { p[2] } << 16
        | std::uint32_t { p[3] } << 24;
}

// The data of the first chunk with this tag in the RIFF container.
std::span<const std::uint8_t> chunk(std::span<const std::uint8_t> bytes, const char (&tag)[5])
{
    std::size_t at = 12;
    while (bytes.size() >= 8 && at <= bytes.size() - 8) {
        std::uint32_t size = le32(bytes.data() + at + 4);
        std::size_t body = at + 8;
        if (size > bytes.size() - body)
            return {};
        if (std::memcmp(bytes.data() + at, tag, 4) == 0)
            return bytes.subspan(body, size);
        at = body + size + (size & 1);
    }
    return {};
}

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_webp(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    WebPBitstreamFeatures features {};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || features.has_animation)
        return zub_base::Err { DecodeFailure::Undecodable };
    if (features.width <= 0 || features.height <= 0)
        return zub_base::Err { DecodeFailure::Undecodable };
    auto pixels = allocate(static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
                           limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    Decoded out;
    out.pixels = std::move(*pixels);
    out.pixels.has_alpha = features.has_alpha != 0;
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data.data(), out.pixels.data.size(),
                            static_cast<int>(out.pixels.stride())))
        return zub_base::Err { DecodeFailure::Undecodable };
    if (auto exif = chunk(bytes, "EXIF"); !exif.empty()) {
        // Some writers keep the JPEG marker's prefix.
        if (exif.size() > 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
            exif = exif.subspan(6);
        out.properties.exif = read_exif(exif);
    }
    finish_rgba(out.pixels, chunk(bytes, "ICCP"));
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
