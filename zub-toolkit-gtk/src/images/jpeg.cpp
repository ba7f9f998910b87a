// JPEG through libjpeg-turbo. Its errors jump back here: every object with a
// destructor exists before the jump target is set.

#include "codec.hpp"

#include <cstdio> // before jpeglib.h, which needs FILE

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace zub_toolkit_gtk::images::detail {

namespace {

struct Failure {
    jpeg_error_mgr manager {};
    std::jmp_buf jump {};
};

[[noreturn]] void fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1);
}

void quiet(j_common_ptr, int) { }

constexpr std::string_view EXIF_PREFIX { "Exif\0\0", 6 };

// Adobe's CMYK is stored inverted: each channel is 255 minus the ink.
void cmyk_row_to_rgba(std::uint8_t* row, std::uint32_t width)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = row + std::size_t { x } * 4;
        unsigned c = p[0], m = p[1], y = p[2], k = p[3];
        p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
        p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
        p[3] = 255;
    }
}

} // namespace

zub_base::Result<Decoded, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    Decoded out;
    zub_spec::Bytes icc;
    Failure failure;
    jpeg_decompress_struct cinfo {};
    volatile bool too_large = false;

    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    failure.manager.emit_message = quiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return zub_base::Err { too_large ? DecodeFailure::TooLarge : DecodeFailure::Undecodable };
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    if (std::uint64_t { cinfo.image_width } * cinfo.image_height > limits.max_pixels) {
        too_large = true;
        std::longjmp(failure.jump, 1);
    }
    // libjpeg shrinks by 2, 4 or 8 as it reads.
    std::uint32_t factor = reduce_factor(cinfo.image_width, cinfo.image_height, limits);
    cinfo.scale_num = 1;
    cinfo.scale_denom = factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
    jpeg_calc_output_dimensions(&cinfo);
    auto pixels = allocate(cinfo.output_width, cinfo.output_height, limits);
    if (!pixels) {
        too_large = cinfo.image_width && cinfo.image_height;
        std::longjmp(failure.jump, 1);
    }
    out.pixels = std::move(*pixels);

    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (!cmyk) {
        JOCTET* profile = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&cinfo, &profile, &length) && profile) {
            icc.assign(profile, profile + length);
            std::free(profile);
        }
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        std::span<const std::uint8_t> data(m->data, m->data_length);
        if (m->marker == JPEG_APP0 + 1 && out.properties.exif.empty() && data.size() > EXIF_PREFIX.size()
            && std::memcmp(data.data(), EXIF_PREFIX.data(), EXIF_PREFIX.size()) == 0)
            out.properties.exif = read_exif(data.subspan(EXIF_PREFIX.size()));
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0) {
        if (cinfo.density_unit == 1)
            out.properties.dpi = reported_dpi(cinfo.X_density);
        else if (cinfo.density_unit == 2)
            out.properties.dpi = reported_dpi(cinfo.X_density * 2.54);
    }

    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != out.pixels.width || cinfo.output_height != out.pixels.height
        || cinfo.output_components != 4)
        std::longjmp(failure.jump, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        JDIMENSION first = cinfo.output_scanline;
        JDIMENSION n = std::min<JDIMENSION>(8, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < n; ++i)
            rows[i] = out.pixels.data.data() + (first + i) * out.pixels.stride();
        JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, n);
        if (read == 0)
            std::longjmp(failure.jump, 1);
        if (cmyk) {
            for (JDIMENSION i = 0; i < read; ++i)
                cmyk_row_to_rgba(rows[i], out.pixels.width);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    finish_rgba(out.pixels, icc);
    return out;
}

std::optional<zub_spec::Bytes> encode_jpeg(const PixelView& pixels, double quality)
{
    Failure failure;
    jpeg_compress_struct cinfo {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> row(std::size_t { pixels.width } * 3);

    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    failure.manager.emit_message = quiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = pixels.width;
    cinfo.image_height = pixels.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // libjpeg's scale starts at 1; a quality of 0 is its lowest.
    jpeg_set_quality(&cinfo, std::max(1, static_cast<int>(quality * 100 + 0.5)), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        std::uint32_t y = cinfo.next_scanline;
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            // JPEG has no alpha: transparent pixels come out over black, as premultiplied.
            std::uint32_t word;
            std::memcpy(&word, pixels.data + y * pixels.stride + std::size_t { x } * 4, 4);
            row[x * 3] = static_cast<std::uint8_t>(word >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(word >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(word);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    zub_spec::Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

} // namespace zub_toolkit_gtk::images::detail
