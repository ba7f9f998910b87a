#pragma once

// An image given as encoded bytes in a signal (a picture from the network,
// say), decoded off the build: the background shows at once, the bytes are
// decoded by a main-thread task, and the bitmap is drawn over the background
// when it arrives, clipped to a rectangle, a circle or a rounded rectangle.
// New bytes cancel a decode still under way. Bytes are decoded only when
// their header states a pixel size within the limit, so a small file cannot
// ask for an enormous bitmap.

#include <cstdint>
#include <optional>
#include <utility>

#include <zub_core/build/build.hpp>
#include <zub_geometry/color.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/display_list.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::async_image {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_geometry::Color;

// The largest bitmap decoded: this many pixels, and this many on a side.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = std::uint64_t { 1 } << 26;
inline constexpr std::uint32_t MAX_DECODE_SIDE = 16384;

struct AsyncImageShape {
    enum class Kind : std::uint8_t { Rect, Circle, RoundedRect };
    Kind kind = Kind::Rect;
    double radius = 0; // RoundedRect only

    static AsyncImageShape rect() { return {}; }
    static AsyncImageShape circle() { return { Kind::Circle, 0 }; }
    static AsyncImageShape rounded_rect(double radius) { return { Kind::RoundedRect, radius }; }
};

using Bytes = std::optional<zub_spec::SharedBytes>;

class AsyncImage {
public:
    explicit AsyncImage(zub_reactive::Signal<Bytes> bytes) : m_bytes(bytes) {}

    AsyncImage shape(AsyncImageShape shape) &&
    {
        m_shape = shape;
        return std::move(*this);
    }
    AsyncImage background(Color color) &&
    {
        m_background = color;
        return std::move(*this);
    }
    AsyncImage fit(zub_spec::props::ImageMode fit) &&
    {
        m_fit = fit;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    zub_reactive::Signal<Bytes> m_bytes;
    AsyncImageShape m_shape;
    Color m_background { 0, 0, 0, 0 };
    zub_spec::props::ImageMode m_fit = zub_spec::props::ImageMode::Fit;
};

inline AsyncImage async_image(zub_reactive::Signal<Bytes> bytes) { return AsyncImage(bytes); }

// Whether bytes may be decoded: their header names a pixel size of at least
// one pixel and within the limits. Logs why when not.
bool admit_decode(const zub_spec::Bytes& bytes);

// What the image draws in a canvas of width × height: the background in the
// clip, and the bitmap (its id and pixel size) fitted into it when given.
struct Drawn {
    zub_spec::BitmapId id = 0;
    double width = 0;
    double height = 0;
};
zub_spec::DisplayList draw_async_image(AsyncImageShape shape, Color background, zub_spec::props::ImageMode fit,
                                       std::optional<Drawn> bitmap, double width, double height);

} // namespace zub_pieces::async_image
