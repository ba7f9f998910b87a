// Fetched icons become 64 × 64 PNGs: decoded under the icon limits, scaled
// with a Lanczos filter of radius 3 (aspect ratio not kept), encoded again.
// A large icon is shrunk while it is read, and one that cannot be is refused
// above a size no 64 × 64 result needs; icons are normalised one at a time,
// so a page of huge icons costs the process a few megabytes at most.

#include <zubapp/favicons.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include <codec.hpp>

#include "favicons/detail.hpp"

namespace zubapp::favicons {

namespace {

namespace images = zub_toolkit_gtk::images;

constexpr double RADIUS = 3;

double sinc(double x)
{
    if (x == 0)
        return 1;
    double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x) { return std::abs(x) < RADIUS ? sinc(x) * sinc(x / RADIUS) : 0; }

// The weights of the source pixels that make each target pixel along one axis.
struct Taps {
    std::size_t first = 0;
    std::vector<double> weights;
};

std::vector<Taps> taps(std::uint32_t from, std::uint32_t to)
{
    double scale = double(from) / to;
    // Shrinking widens the filter so every source pixel counts.
    double support = RADIUS * std::max(1.0, scale);
    double stretch = std::max(1.0, scale);
    std::vector<Taps> out(to);
    for (std::uint32_t i = 0; i < to; ++i) {
        double centre = (i + 0.5) * scale;
        auto lo = static_cast<std::int64_t>(std::floor(centre - support));
        auto hi = static_cast<std::int64_t>(std::ceil(centre + support));
        lo = std::max<std::int64_t>(lo, 0);
        hi = std::min<std::int64_t>(hi, from);
        Taps& t = out[i];
        t.first = static_cast<std::size_t>(lo);
        double sum = 0;
        for (std::int64_t s = lo; s < hi; ++s) {
            double w = lanczos((s + 0.5 - centre) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0)
            for (double& w : t.weights)
                w /= sum;
    }
    return out;
}

std::uint8_t to_byte(double v, double ceiling) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, ceiling))); }

// One target row at a time: the source rows it draws on are filtered down
// into one row of doubles, which is then filtered across, so no copy of the
// whole source exists.
images::Pixels resized(const images::Pixels& source, std::uint32_t side)
{
    auto across = taps(source.width, side);
    auto down = taps(source.height, side);
    images::Pixels out;
    out.width = side;
    out.height = side;
    out.has_alpha = source.has_alpha;
    out.data.assign(out.stride() * side, 0);
    std::vector<double> row(std::size_t { source.width } * 4);
    for (std::uint32_t y = 0; y < side; ++y) {
        std::fill(row.begin(), row.end(), 0.0);
        const Taps& v = down[y];
        for (std::size_t k = 0; k < v.weights.size(); ++k) {
            const std::uint8_t* src = source.data.data() + (v.first + k) * source.stride();
            for (std::uint32_t x = 0; x < source.width; ++x) {
                std::uint32_t word;
                std::memcpy(&word, src + std::size_t { x } * 4, 4);
                double* px = &row[std::size_t { x } * 4];
                px[0] += ((word >> 24) & 0xFF) * v.weights[k];
                px[1] += ((word >> 16) & 0xFF) * v.weights[k];
                px[2] += ((word >> 8) & 0xFF) * v.weights[k];
                px[3] += (word & 0xFF) * v.weights[k];
            }
        }
        for (std::uint32_t x = 0; x < side; ++x) {
            double acc[4] = { 0, 0, 0, 0 };
            const Taps& t = across[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* px = &row[(t.first + k) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += px[c] * t.weights[k];
            }
            // Premultiplied: no colour may exceed its alpha after the filter rings.
            std::uint8_t a = to_byte(acc[0], 255);
            std::uint32_t word = (std::uint32_t { a } << 24) | (std::uint32_t { to_byte(acc[1], a) } << 16)
                | (std::uint32_t { to_byte(acc[2], a) } << 8) | to_byte(acc[3], a);
            std::memcpy(out.data.data() + (std::size_t { y } * side + x) * 4, &word, 4);
        }
    }
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> normalize(std::span<const std::uint8_t> bytes)
{
    // TIFF and HEIF are no icon kinds.
    auto format = zub_spec::sniff_format(bytes);
    if (format == zub_spec::ImageFormat::Tiff || format == zub_spec::ImageFormat::Heif)
        return std::nullopt;
    static std::mutex one_at_a_time;
    std::lock_guard lock(one_at_a_time);
    images::Limits limits;
    limits.max_pixels = ICON_MAX_PIXELS;
    // Read at four times the result's side or more, and no larger than a
    // 1024 × 1024 image when the format cannot be shrunk as it is read.
    limits.reduce_to = 4 * ICON_SIDE;
    limits.max_full_pixels = std::uint64_t { 1024 } * 1024;
    auto decoded = images::decode(bytes, limits);
    if (decoded.is_error())
        return std::nullopt;
    const images::Pixels& pixels = decoded.value().pixels;
    auto encoded = pixels.width == ICON_SIDE && pixels.height == ICON_SIDE
        ? images::encode(images::view_of(pixels), zub_spec::ImageFormat::Png, std::nullopt)
        : images::encode(images::view_of(resized(pixels, ICON_SIDE)), zub_spec::ImageFormat::Png, std::nullopt);
    if (encoded.is_error())
        return std::nullopt;
    return std::move(encoded.value());
}

namespace detail {

bool is_stored_icon(std::span<const std::uint8_t> bytes)
{
    // A PNG ends with its IEND chunk: a file cut short lacks it.
    static constexpr std::uint8_t IEND[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
    if (zub_spec::sniff_format(bytes) != zub_spec::ImageFormat::Png || bytes.size() < sizeof IEND
        || !std::equal(std::begin(IEND), std::end(IEND), bytes.end() - sizeof IEND))
        return false;
    auto size = zub_spec::image_dimensions(bytes);
    if (!size || size->width != ICON_SIDE || size->height != ICON_SIDE)
        return false;
    auto decoded = images::decode(bytes, images::Limits { std::uint64_t { ICON_SIDE } * ICON_SIDE });
    return decoded.is_ok() && decoded.value().pixels.width == ICON_SIDE && decoded.value().pixels.height == ICON_SIDE;
}

} // namespace detail

} // namespace zubapp::favicons
