// libpng writing a snapshot's rows.

#include <zub_core/image/snapshot_png.hpp>

#include <png.h>

namespace zub_core::image {

std::optional<std::vector<std::uint8_t>> encode_snapshot_png(const zub_spec::NativeSnapshot& shot)
{
    const auto& bytes = shot.bytes();
    if (!bytes || bytes->size() != std::size_t { shot.width() } * shot.height() * 4 || shot.width() == 0
        || shot.height() == 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // libpng reports its failures through longjmp; nothing with a destructor
    // is created between here and the end of the write.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, shot.width(), shot.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint8_t* rows = bytes->data();
    for (std::uint32_t y = 0; y < shot.height(); ++y)
        png_write_row(png, rows + std::size_t { y } * shot.width() * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace zub_core::image
