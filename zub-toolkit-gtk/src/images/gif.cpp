// GIF through giflib: the first image of the file, over a transparent
// screen; writing uses a fixed 6 × 6 × 6 colour cube and one transparent index.

#include "codec.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace zub_toolkit_gtk::images::detail {

namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), r->bytes.size() - r->at);
    std::memcpy(out, r->bytes.data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

int write_bytes(GifFileType* gif, const GifByteType* in, int length)
{
    auto* out = static_cast<zub_spec::Bytes*>(gif->UserData);
    out->insert(out->end(), in, in + length);
    return length;
}

struct Closer {
    GifFileType* gif;
    ~Closer()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

constexpr int TRANSPARENT_INDEX = 216;

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_gif(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Reader reader { bytes };
    int error = 0;
    Closer file { DGifOpen(&reader, read_bytes, &error) };
    GifFileType* gif = file.gif;
    if (!gif)
        return zub_base::Err { DecodeFailure::Undecodable };

    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return zub_base::Err { DecodeFailure::Undecodable };
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return zub_base::Err { DecodeFailure::Undecodable };
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return zub_base::Err { DecodeFailure::Undecodable };
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return zub_base::Err { DecodeFailure::Undecodable };
        break;
    }

    const GifImageDesc& frame = gif->Image;
    auto screen_w = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    auto screen_h = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    auto frame_w = static_cast<std::uint32_t>(std::max(frame.Width, 0));
    auto frame_h = static_cast<std::uint32_t>(std::max(frame.Height, 0));
    auto left = static_cast<std::uint32_t>(std::max(frame.Left, 0));
    auto top = static_cast<std::uint32_t>(std::max(frame.Top, 0));
    if (screen_w == 0 || screen_h == 0) {
        screen_w = frame_w;
        screen_h = frame_h;
    }
    if (frame_w == 0 || frame_h == 0)
        return zub_base::Err { DecodeFailure::Undecodable };
    if (std::uint64_t { screen_w } * screen_h > limits.held() || std::uint64_t { frame_w } * frame_h > limits.held())
        return zub_base::Err { DecodeFailure::TooLarge };
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return zub_base::Err { DecodeFailure::Undecodable };
    auto pixels = allocate(screen_w, screen_h, limits);
    if (!pixels)
        return zub_base::Err { DecodeFailure::TooLarge };

    Decoded out;
    out.pixels = std::move(*pixels);
    std::vector<GifPixelType> line(frame_w);
    // Interlaced images arrive in four passes of rows.
    std::vector<std::uint32_t> order;
    order.reserve(frame_h);
    if (frame.Interlace) {
        constexpr std::uint32_t starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (std::uint32_t y = starts[pass]; y < frame_h; y += steps[pass])
                order.push_back(y);
    } else {
        for (std::uint32_t y = 0; y < frame_h; ++y)
            order.push_back(y);
    }
    for (std::uint32_t fy : order) {
        if (DGifGetLine(gif, line.data(), static_cast<int>(frame_w)) == GIF_ERROR)
            return zub_base::Err { DecodeFailure::Undecodable };
        std::uint32_t y = top + fy;
        if (y >= screen_h)
            continue;
        std::uint8_t* row = out.pixels.data.data() + y * out.pixels.stride();
        for (std::uint32_t fx = 0; fx < frame_w; ++fx) {
            std::uint32_t x = left + fx;
            int index = line[fx];
            if (x >= screen_w || index == transparent || index >= map->ColorCount)
                continue;
            const GifColorType& c = map->Colors[index];
            std::uint8_t* p = row + std::size_t { x } * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    bool covers = left == 0 && top == 0 && frame_w >= screen_w && frame_h >= screen_h;
    out.pixels.has_alpha = transparent >= 0 || !covers;
    finish_rgba(out.pixels, {});
    return out;
}

std::optional<zub_spec::Bytes> encode_gif(const PixelView& pixels)
{
    if (pixels.width > 0xFFFF || pixels.height > 0xFFFF)
        return std::nullopt;
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 216; ++i)
        colours[i] = { static_cast<GifByteType>(i / 36 * 51), static_cast<GifByteType>(i / 6 % 6 * 51),
                       static_cast<GifByteType>(i % 6 * 51) };
    bool any_transparent = false;
    std::vector<GifPixelType> indices(std::size_t { pixels.width } * pixels.height);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            auto px = straight_rgba(pixels, x, y);
            GifPixelType& index = indices[std::size_t { y } * pixels.width + x];
            if (px[3] < 128) {
                index = TRANSPARENT_INDEX;
                any_transparent = true;
                continue;
            }
            auto level = [](std::uint8_t v) { return (v * 5 + 127) / 255; };
            index = static_cast<GifPixelType>(level(px[0]) * 36 + level(px[1]) * 6 + level(px[2]));
        }
    }

    zub_spec::Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_bytes, &error);
    if (!gif)
        return std::nullopt;
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = map != nullptr;
    EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, static_cast<int>(pixels.width), static_cast<int>(pixels.height), 8, 0, map) != GIF_ERROR;
    if (ok && any_transparent) {
        GifByteType control[4] = { 1, 0, 0, TRANSPARENT_INDEX };
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, static_cast<int>(pixels.width), static_cast<int>(pixels.height), false, nullptr) != GIF_ERROR;
    for (std::uint32_t y = 0; ok && y < pixels.height; ++y)
        ok = EGifPutLine(gif, indices.data() + std::size_t { y } * pixels.width, static_cast<int>(pixels.width)) != GIF_ERROR;
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    if (map)
        GifFreeMapObject(map);
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
