// WebP through libwebp: still images, shrunk while they are read when they
// are lossy, and the first frame of an animation through the demux library,
// as GIF shows its first image. The colour profile and EXIF come from the
// container's own chunks.

#include "codec.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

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

struct AnimationDecoder {
    WebPAnimDecoder* decoder = nullptr;
    ~AnimationDecoder()
    {
        if (decoder)
            WebPAnimDecoderDelete(decoder);
    }
};

struct DecodeBuffer {
    WebPDecoderConfig config {};
    ~DecodeBuffer() { WebPFreeDecBuffer(&config.output); }
};

// The first frame over the transparent canvas, as straight RGBA.
bool first_frame(std::span<const std::uint8_t> bytes, Pixels& pixels)
{
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return false;
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData data { bytes.data(), bytes.size() };
    AnimationDecoder animation { WebPAnimDecoderNew(&data, &options) };
    WebPAnimInfo info {};
    if (!animation.decoder || !WebPAnimDecoderGetInfo(animation.decoder, &info) || info.frame_count == 0
        || info.canvas_width != pixels.width || info.canvas_height != pixels.height)
        return false;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(animation.decoder, &canvas, &timestamp) || !canvas)
        return false;
    std::memcpy(pixels.data.data(), canvas, pixels.data.size());
    return true;
}

// A still image into the buffer, scaled to its size when that is smaller.
bool still(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features, Pixels& pixels)
{
    DecodeBuffer buffer;
    if (!WebPInitDecoderConfig(&buffer.config))
        return false;
    WebPDecoderConfig& config = buffer.config;
    if (pixels.width != static_cast<std::uint32_t>(features.width)
        || pixels.height != static_cast<std::uint32_t>(features.height)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(pixels.width);
        config.options.scaled_height = static_cast<int>(pixels.height);
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data.data();
    config.output.u.RGBA.stride = static_cast<int>(pixels.stride());
    config.output.u.RGBA.size = pixels.data.size();
    return WebPDecode(bytes.data(), bytes.size(), &config) == VP8_STATUS_OK;
}

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_webp(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    WebPBitstreamFeatures features {};
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
        return zub_base::Err { DecodeFailure::Undecodable };
    if (features.width <= 0 || features.height <= 0)
        return zub_base::Err { DecodeFailure::Undecodable };
    auto width = static_cast<std::uint32_t>(features.width), height = static_cast<std::uint32_t>(features.height);
    if (std::uint64_t { width } * height > limits.max_pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    // Lossless images keep every pixel while they are read, and animations a whole canvas or two.
    constexpr int LOSSY = 1;
    std::uint32_t factor
        = !features.has_animation && features.format == LOSSY ? reduce_factor(width, height, limits) : 1;
    auto pixels = allocate((width + factor - 1) / factor, (height + factor - 1) / factor, limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };
    Decoded out;
    out.pixels = std::move(*pixels);
    out.pixels.has_alpha = features.has_alpha != 0;
    if (!(features.has_animation ? first_frame(bytes, out.pixels) : still(bytes, features, out.pixels)))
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
