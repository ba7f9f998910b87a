// Which decoder reads the bytes, the one pixel allocator every decoder goes
// through, and the conversion of decoded rows to sRGB and premultiplied ARGB32.

#include "codec.hpp"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zub_toolkit_gtk::images {

namespace {

bool is_ico(std::span<const std::uint8_t> b)
{
    // Reserved 0, type 1 (icon) or 2 (cursor), at least one image.
    return b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 && (b[4] | b[5]) != 0;
}

// Straight RGBA through the profile to sRGB. Profiles that are not RGB (a
// grey or CMYK profile on rows already expanded to RGB) are left alone, as
// is a profile lcms2 cannot read.
void to_srgb(Pixels& pixels, std::span<const std::uint8_t> icc)
{
    if (icc.empty())
        return;
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (!source)
        return;
    if (cmsGetColorSpace(source) == cmsSigRgbData) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                                     cmsFLAGS_COPY_ALPHA);
        if (transform) {
            for (std::uint32_t y = 0; y < pixels.height; ++y) {
                std::uint8_t* row = pixels.data.data() + y * pixels.stride();
                cmsDoTransform(transform, row, row, pixels.width);
            }
            cmsDeleteTransform(transform);
        }
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(source);
}

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a)
{
    unsigned t = unsigned { c } * a + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

} // namespace

namespace detail {

std::optional<Pixels> allocate(std::uint32_t width, std::uint32_t height, const Limits& limits)
{
    if (width == 0 || height == 0 || std::uint64_t { width } * height > limits.held())
        return std::nullopt;
    Pixels p;
    p.width = width;
    p.height = height;
    p.data.assign(p.stride() * height, 0);
    return p;
}

std::uint32_t reduce_factor(std::uint32_t width, std::uint32_t height, const Limits& limits)
{
    if (limits.reduce_to == 0)
        return 1;
    return std::max<std::uint32_t>(1, std::min(width, height) / limits.reduce_to);
}

RowReducer::RowReducer(Pixels& out, std::uint32_t source_width, std::uint32_t factor)
    : m_out(out), m_source_width(source_width), m_factor(factor), m_sums(std::size_t { out.width } * 5, 0)
{
}

void RowReducer::add(const std::uint8_t* row)
{
    for (std::uint32_t x = 0; x < m_source_width; ++x) {
        const std::uint8_t* p = row + std::size_t { x } * 4;
        std::uint64_t* sum = &m_sums[std::size_t { x / m_factor } * 5];
        sum[0] += std::uint64_t { p[0] } * p[3];
        sum[1] += std::uint64_t { p[1] } * p[3];
        sum[2] += std::uint64_t { p[2] } * p[3];
        sum[3] += p[3];
        sum[4] += 1;
    }
    if (++m_rows == m_factor)
        flush();
}

void RowReducer::finish()
{
    if (m_rows)
        flush();
}

void RowReducer::flush()
{
    if (m_next < m_out.height) {
        std::uint8_t* dst = m_out.data.data() + std::size_t { m_next } * m_out.stride();
        for (std::uint32_t x = 0; x < m_out.width; ++x, dst += 4) {
            const std::uint64_t* sum = &m_sums[std::size_t { x } * 5];
            std::uint64_t alpha = sum[3], count = sum[4];
            for (int c = 0; c < 3; ++c)
                dst[c] = alpha ? static_cast<std::uint8_t>((sum[c] + alpha / 2) / alpha) : 0;
            dst[3] = count ? static_cast<std::uint8_t>((alpha + count / 2) / count) : 0;
        }
    }
    ++m_next;
    m_rows = 0;
    std::fill(m_sums.begin(), m_sums.end(), 0);
}

void finish_rgba(Pixels& pixels, std::span<const std::uint8_t> icc_profile)
{
    to_srgb(pixels, icc_profile);
    std::uint8_t* d = pixels.data.data();
    for (std::size_t i = 0, n = pixels.data.size(); i < n; i += 4) {
        std::uint8_t r = d[i], g = d[i + 1], b = d[i + 2], a = d[i + 3];
        std::uint32_t word = (std::uint32_t { a } << 24) | (std::uint32_t { premultiply(r, a) } << 16)
            | (std::uint32_t { premultiply(g, a) } << 8) | premultiply(b, a);
        std::memcpy(d + i, &word, 4);
    }
}

std::array<std::uint8_t, 4> straight_rgba(const PixelView& view, std::uint32_t x, std::uint32_t y)
{
    std::uint32_t word;
    std::memcpy(&word, view.data + y * view.stride + std::size_t { x } * 4, 4);
    auto a = static_cast<std::uint8_t>(word >> 24);
    auto un = [a](std::uint32_t c) {
        c &= 0xFF;
        return a == 0 ? std::uint8_t { 0 } : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
    };
    return { un(word >> 16), un(word >> 8), un(word), a };
}

std::optional<double> reported_dpi(double dpi)
{
    if (!std::isfinite(dpi) || dpi <= 0 || std::abs(dpi - 72) <= 0.5)
        return std::nullopt;
    return dpi;
}

} // namespace detail

zub_base::Result<Decoded, DecodeFailure> decode(std::span<const std::uint8_t> bytes, Limits limits)
{
    if (bytes.empty() || bytes.size() > MAX_BYTES)
        return zub_base::Err { DecodeFailure::Undecodable };
    if (is_ico(bytes))
        return detail::decode_ico(bytes, limits);
    auto format = zub_spec::sniff_format(bytes);
    if (!format)
        return zub_base::Err { DecodeFailure::Undecodable };
    using F = zub_spec::ImageFormat;
    switch (*format) {
    case F::Png: return detail::decode_png(bytes, limits);
    case F::Jpeg: return detail::decode_jpeg(bytes, limits);
    case F::Gif: return detail::decode_gif(bytes, limits);
    case F::Webp: return detail::decode_webp(bytes, limits);
    case F::Bmp: return detail::decode_bmp(bytes, limits);
    case F::Tiff: return detail::decode_tiff(bytes, limits);
    case F::Heif: break;
    }
    return zub_base::Err { DecodeFailure::Undecodable };
}

std::vector<zub_spec::ImageFormat> encode_formats()
{
    using F = zub_spec::ImageFormat;
    return { F::Png, F::Jpeg, F::Tiff, F::Bmp, F::Gif };
}

zub_base::Result<zub_spec::Bytes, zub_spec::ImageError> encode(const PixelView& pixels, zub_spec::ImageFormat format,
                                                                std::optional<double> quality)
{
    using F = zub_spec::ImageFormat;
    if (pixels.width == 0 || pixels.height == 0 || !pixels.data)
        return zub_base::Err { zub_spec::ImageError::UnsupportedFormat };
    std::optional<zub_spec::Bytes> out;
    switch (format) {
    case F::Png: out = detail::encode_png(pixels, detail::PngEffort::Smallest); break;
    case F::Jpeg: {
        double q = quality.value_or(0.9);
        out = detail::encode_jpeg(pixels, std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0));
        break;
    }
    case F::Gif: out = detail::encode_gif(pixels); break;
    case F::Bmp: out = detail::encode_bmp(pixels); break;
    case F::Tiff: out = detail::encode_tiff(pixels); break;
    case F::Webp:
    case F::Heif: break;
    }
    if (!out)
        return zub_base::Err { zub_spec::ImageError::UnsupportedFormat };
    return std::move(*out);
}

std::optional<zub_spec::Bytes> encode_quick_png(const PixelView& pixels)
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.data)
        return std::nullopt;
    return detail::encode_png(pixels, detail::PngEffort::Quick);
}

} // namespace zub_toolkit_gtk::images
