#include "image_fixtures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk::testing {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void be32(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

void le16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void le32(Bytes& b, std::size_t at, std::uint32_t v)
{
    le16(b, at, static_cast<std::uint16_t>(v));
    le16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

int write_gif(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

} // namespace

Rgba pattern(std::uint32_t x, std::uint32_t y)
{
    if (x == 0 && y == 0)
        return { 0, 0, 0, 0 };
    return opaque_pattern(x, y);
}

Rgba opaque_pattern(std::uint32_t x, std::uint32_t y)
{
    // Quadrants of red, green, blue and white: colours that survive JPEG.
    bool right = x >= 8, bottom = y >= 8;
    if (!right && !bottom)
        return { 255, 0, 0, 255 };
    if (right && !bottom)
        return { 0, 255, 0, 255 };
    if (!right)
        return { 0, 0, 255, 255 };
    return { 255, 255, 255, 255 };
}

Bytes pixbuf_encoded(const char* type, std::uint32_t width, std::uint32_t height, const PixelFn& pixel,
                     const std::vector<std::pair<std::string, std::string>>& options)
{
    bool alpha = std::strcmp(type, "png") == 0 || std::strcmp(type, "ico") == 0 || std::strcmp(type, "tiff") == 0;
    auto held = zub_base::adopt_object(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, static_cast<int>(width), static_cast<int>(height)));
    GdkPixbuf* pixbuf = held.get();
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba p = pixel(x, y);
            std::memcpy(data + y * stride + x * channels, p.data(), static_cast<std::size_t>(channels));
        }
    std::vector<char*> keys, values;
    for (const auto& [k, v] : options) {
        keys.push_back(const_cast<char*>(k.c_str()));
        values.push_back(const_cast<char*>(v.c_str()));
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, type, keys.data(), values.data(), &error);
    if (!ok) {
        std::string why = error ? error->message : "?";
        if (error)
            g_error_free(error);
        throw std::runtime_error(std::string("gdk-pixbuf cannot save ") + type + ": " + why);
    }
    Bytes out(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
    g_free(buffer);
    return out;
}

Bytes webp_lossless(std::uint32_t width, std::uint32_t height, const PixelFn& pixel)
{
    Bytes rgba(std::size_t { width } * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba p = pixel(x, y);
            std::memcpy(rgba.data() + (std::size_t { y } * width + x) * 4, p.data(), 4);
        }
    uint8_t* out = nullptr;
    std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(width), static_cast<int>(height),
                                              static_cast<int>(width * 4), &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

Bytes webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<PixelFn>& frames)
{
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(static_cast<int>(width), static_cast<int>(height), &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const PixelFn& pixel : frames) {
        Bytes rgba(std::size_t { width } * height * 4);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                Rgba p = pixel(x, y);
                std::memcpy(rgba.data() + (std::size_t { y } * width + x) * 4, p.data(), 4);
            }
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        WebPPictureImportRGBA(&picture, rgba.data(), static_cast<int>(width * 4));
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return bytes;
}

Bytes bmp_run_length_codes(int bits, std::uint32_t width, std::uint32_t height, const std::vector<Rgba>& palette,
                           const Bytes& codes)
{
    auto put16 = [](Bytes& out, std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](Bytes& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    const auto colours = static_cast<std::uint32_t>(palette.size());
    const std::uint32_t offset = 14 + 40 + colours * 4;
    Bytes out { 'B', 'M' };
    put32(out, offset + static_cast<std::uint32_t>(codes.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, width);
    put32(out, height); // bottom-up, as run-length images must be
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, bits == 8 ? 1 : 2);
    put32(out, static_cast<std::uint32_t>(codes.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
    for (const Rgba& c : palette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    out.insert(out.end(), codes.begin(), codes.end());
    return out;
}

Bytes bmp_run_length(int bits, std::uint32_t width, std::uint32_t height,
                     const std::function<int(std::uint32_t, std::uint32_t)>& index, const std::vector<Rgba>& palette)
{
    Bytes codes;
    for (std::uint32_t row = height; row-- > 0;) {
        std::uint32_t x = 0;
        while (x < width) {
            int value = index(x, row);
            std::uint32_t run = 1;
            while (x + run < width && run < 255 && index(x + run, row) == value)
                ++run;
            codes.push_back(static_cast<std::uint8_t>(run));
            codes.push_back(static_cast<std::uint8_t>(bits == 8 ? value : value << 4 | value));
            x += run;
        }
        codes.push_back(0);
        codes.push_back(0); // end of line
    }
    codes.push_back(0);
    codes.push_back(1); // end of image
    return bmp_run_length_codes(bits, width, height, palette, codes);
}

Bytes gif_encoded(std::uint32_t width, std::uint32_t height, const std::function<int(std::uint32_t, std::uint32_t)>& index,
                  const std::vector<Rgba>& palette, bool transparent_7, bool interlaced)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write_gif, &error);
    GifColorType colours[8] {};
    for (std::size_t i = 0; i < 8 && i < palette.size(); ++i)
        colours[i] = { palette[i][0], palette[i][1], palette[i][2] };
    ColorMapObject* map = GifMakeMapObject(8, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 3, 0, map);
    if (transparent_7) {
        GifByteType control[4] = { 1, 0, 0, 7 };
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), interlaced, nullptr);
    std::vector<std::vector<GifPixelType>> rows(height, std::vector<GifPixelType>(width));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            rows[y][x] = static_cast<GifPixelType>(index(x, y));
    if (interlaced) {
        constexpr std::uint32_t starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass)
            for (std::uint32_t y = starts[pass]; y < height; y += steps[pass])
                EGifPutLine(gif, rows[y].data(), static_cast<int>(width));
    } else {
        for (auto& row : rows)
            EGifPutLine(gif, row.data(), static_cast<int>(width));
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height)
{
    be32(png, 16, width);
    be32(png, 20, height);
    be32(png, 29, crc32(png.data() + 12, 17));
    return png;
}

Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

Bytes gif_claiming(Bytes gif, std::uint16_t width, std::uint16_t height)
{
    le16(gif, 6, width);
    le16(gif, 8, height);
    std::size_t at = 13;
    if (gif[10] & 0x80)
        at += 3u << ((gif[10] & 7) + 1);
    while (at < gif.size() && gif[at] == 0x21) {
        at += 2;
        while (at < gif.size() && gif[at])
            at += gif[at] + 1u;
        ++at;
    }
    if (at + 9 > gif.size() || gif[at] != 0x2C)
        throw std::runtime_error("no image descriptor");
    le16(gif, at + 5, width);
    le16(gif, at + 7, height);
    return gif;
}

Bytes webp_claiming(Bytes webp, std::uint32_t width, std::uint32_t height)
{
    if (webp.size() < 25 || std::memcmp(webp.data() + 12, "VP8L", 4) != 0)
        throw std::runtime_error("not a simple lossless WebP");
    std::uint32_t bits = webp[21] | webp[22] << 8 | webp[23] << 16 | std::uint32_t { webp[24] } << 24;
    bits = (bits & ~0x0FFFFFFFu) | ((width - 1) & 0x3FFF) | ((height - 1) & 0x3FFF) << 14;
    le32(webp, 21, bits);
    return webp;
}

Bytes bmp_claiming(Bytes bmp, std::int32_t width, std::int32_t height)
{
    le32(bmp, 18, static_cast<std::uint32_t>(width));
    le32(bmp, 22, static_cast<std::uint32_t>(height));
    return bmp;
}

Bytes ico_of_png(const Bytes& png)
{
    Bytes out;
    out.reserve(22 + png.size()); // also spares g++ 12 a false bounds warning on the insert below
    out.resize(22);
    out[2] = 1;
    out[4] = 1;
    std::uint32_t w = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    std::uint32_t h = png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23];
    out[6] = static_cast<std::uint8_t>(w >= 256 ? 0 : w);
    out[7] = static_cast<std::uint8_t>(h >= 256 ? 0 : h);
    le16(out, 10, 1);
    le16(out, 12, 32);
    le32(out, 14, static_cast<std::uint32_t>(png.size()));
    le32(out, 18, 22);
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

Bytes with_icc_profile(const Bytes& png, const Bytes& profile)
{
    // The profile as a zlib stream of stored (uncompressed) deflate blocks.
    Bytes z = { 0x78, 0x01 };
    std::size_t at = 0;
    do {
        std::size_t n = std::min<std::size_t>(profile.size() - at, 65535);
        z.push_back(at + n == profile.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), profile.begin() + static_cast<long>(at), profile.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < profile.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : profile) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Bytes adler(4);
    be32(adler, 0, b << 16 | a);
    z.insert(z.end(), adler.begin(), adler.end());

    Bytes chunk(8);
    const std::string_view name("ICC profile\0\0", 13); // the name, its end and compression method 0
    be32(chunk, 0, static_cast<std::uint32_t>(name.size() + z.size()));
    std::memcpy(chunk.data() + 4, "iCCP", 4);
    chunk.insert(chunk.end(), name.begin(), name.end());
    chunk.insert(chunk.end(), z.begin(), z.end());
    Bytes crc(4);
    be32(crc, 0, crc32(chunk.data() + 4, chunk.size() - 4));
    chunk.insert(chunk.end(), crc.begin(), crc.end());

    constexpr std::size_t AFTER_HEADER = 8 + 25; // the signature and the IHDR chunk
    Bytes out;
    out.reserve(png.size() + chunk.size());
    out.insert(out.end(), png.begin(), png.begin() + AFTER_HEADER);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + AFTER_HEADER, png.end());
    return out;
}

Bytes with_exif(const Bytes& jpeg, const Bytes& tiff)
{
    std::size_t length = 2 + 6 + tiff.size();
    Bytes out;
    out.reserve(jpeg.size() + 2 + length);
    out.push_back(jpeg.at(0));
    out.push_back(jpeg.at(1));
    for (std::uint8_t b : { std::uint8_t { 0xFF }, std::uint8_t { 0xE1 }, static_cast<std::uint8_t>(length >> 8),
                            static_cast<std::uint8_t>(length) })
        out.push_back(b);
    for (char c : std::string_view("Exif\0\0", 6))
        out.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t b : tiff)
        out.push_back(b);
    for (std::size_t i = 2; i < jpeg.size(); ++i)
        out.push_back(jpeg[i]);
    return out;
}

} // namespace zub_toolkit_gtk::testing
