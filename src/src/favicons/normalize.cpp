// Fetched icons become 64 × 64 PNGs: decoded under the icon limits, scaled
// with a Lanczos filter of radius 3 (aspect ratio not kept), encoded again.

#include <zubapp/favicons.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The four premultiplied channels of ARGB32 words as doubles.
std::vector<double> channels(const images::Pixels& p)
{
    std::vector<double> out(std::size_t { p.width } * p.height * 4);
    for (std::size_t i = 0, n = std::size_t { p.width } * p.height; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, p.data.data() + i * 4, 4);
        out[i * 4 + 0] = (word >> 24) & 0xFF;
        out[i * 4 + 1] = (word >> 16) & 0xFF;
        out[i * 4 + 2] = (word >> 8) & 0xFF;
        out[i * 4 + 3] = word & 0xFF;
    }
    return out;
}

std::uint8_t to_byte(double v, double ceiling) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, ceiling))); }

images::Pixels resized(const images::Pixels& source, std::uint32_t side)
{
    auto in = channels(source);
    auto across = taps(source.width, side);
    auto down = taps(source.height, side);
    // Horizontal pass: source rows, target columns.
    std::vector<double> mid(std::size_t { side } * source.height * 4, 0.0);
    for (std::uint32_t y = 0; y < source.height; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            const Taps& t = across[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* px = &in[(std::size_t { y } * source.width + t.first + k) * 4];
                double* out = &mid[(std::size_t { y } * side + x) * 4];
                for (int c = 0; c < 4; ++c)
                    out[c] += px[c] * t.weights[k];
            }
        }
    images::Pixels out;
    out.width = side;
    out.height = side;
    out.has_alpha = source.has_alpha;
    out.data.assign(out.stride() * side, 0);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            double acc[4] = { 0, 0, 0, 0 };
            const Taps& t = down[y];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* px = &mid[((t.first + k) * side + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += px[c] * t.weights[k];
            }
            // Premultiplied: no colour may exceed its alpha after the filter rings.
            std::uint8_t a = to_byte(acc[0], 255);
            std::uint32_t word = (std::uint32_t { a } << 24) | (std::uint32_t { to_byte(acc[1], a) } << 16)
                | (std::uint32_t { to_byte(acc[2], a) } << 8) | to_byte(acc[3], a);
            std::memcpy(out.data.data() + (std::size_t { y } * side + x) * 4, &word, 4);
        }
    return out;
}

} // namespace

std::optional<std::vector<std::uint8_t>> normalize(std::span<const std::uint8_t> bytes)
{
    // The decoder reads only the icon kinds: TIFF and HEIF are refused with the rest.
    auto decoded = images::decode(bytes, images::Limits { ICON_MAX_PIXELS });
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
