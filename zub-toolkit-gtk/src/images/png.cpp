// PNG through libpng. libpng reports errors by longjmp: in these functions
// every object with a destructor exists before the jump target is set, so
// the jump never skips one.

#include "codec.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace zub_toolkit_gtk::images::detail {

namespace {

struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > r->bytes.size() - r->at)
        png_error(png, "cut short");
    std::memcpy(out, r->bytes.data() + r->at, length);
    r->at += length;
}

void write_bytes(png_structp png, png_bytep in, png_size_t length)
{
    auto* out = static_cast<zub_spec::Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + length);
}

void flush_nothing(png_structp) { }
void quiet(png_structp, png_const_charp) { }
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_png(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Reader reader { bytes };
    Decoded out;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> row;
    std::optional<RowReducer> reducer;
    zub_spec::Bytes icc;
    // Read after the jump, so kept out of registers.
    volatile bool too_large = false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png)
        return zub_base::Err { DecodeFailure::Undecodable };
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return zub_base::Err { DecodeFailure::Undecodable };
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return zub_base::Err { too_large ? DecodeFailure::TooLarge : DecodeFailure::Undecodable };
    }
    png_set_read_fn(png, &reader, read_bytes);
    // libpng refuses larger headers itself; ours is the pixel count below.
    png_set_user_limits(png, 1u << 24, 1u << 24);
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (std::uint64_t { width } * height > limits.max_pixels) {
        too_large = true;
        png_longjmp(png, 1);
    }
    // Interlaced rows arrive in passes over the whole image: only plain rows are shrunk as they come.
    std::uint32_t factor
        = png_get_interlace_type(png, info) == PNG_INTERLACE_NONE ? reduce_factor(width, height, limits) : 1;
    auto pixels = allocate((width + factor - 1) / factor, (height + factor - 1) / factor, limits);
    if (!pixels) {
        too_large = width && height;
        png_longjmp(png, 1);
    }
    out.pixels = std::move(*pixels);

    int color = png_get_color_type(png, info);
    out.pixels.has_alpha = (color & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t { width } * 4)
        png_longjmp(png, 1);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_length) && profile)
        icc.assign(profile, profile + profile_length);
    png_uint_32 x_ppu = 0, y_ppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x_ppu, &y_ppu, &unit) && unit == PNG_RESOLUTION_METER)
        out.properties.dpi = reported_dpi(x_ppu * 0.0254);
#ifdef PNG_eXIf_SUPPORTED
    png_bytep exif = nullptr;
    png_uint_32 exif_length = 0;
    if (png_get_eXIf_1(png, info, &exif_length, &exif) && exif)
        out.properties.exif = read_exif({ exif, exif_length });
#endif

    if (factor > 1) {
        row.resize(std::size_t { width } * 4);
        reducer.emplace(out.pixels, width, factor);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            reducer->add(row.data());
        }
        reducer->finish();
    } else {
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = out.pixels.data.data() + y * out.pixels.stride();
        png_read_image(png, rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    finish_rgba(out.pixels, icc);
    return out;
}

std::optional<zub_spec::Bytes> encode_png(const PixelView& pixels, PngEffort effort)
{
    zub_spec::Bytes out;
    std::vector<std::uint8_t> row(std::size_t { pixels.width } * 4);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, write_bytes, flush_nothing);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (effort == PngEffort::Quick) {
        // libpng's default tries every filter on every row.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 3);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            auto px = straight_rgba(pixels, x, y);
            std::memcpy(row.data() + std::size_t { x } * 4, px.data(), 4);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
