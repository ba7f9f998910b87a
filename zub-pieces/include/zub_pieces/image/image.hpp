#pragma once

// Raster images from a named resource, encoded bytes or a bitmap the
// toolkit holds, and named vector images in three weights. Both keep their
// source (and a vector's tint) current when it is computed. Two encoded
// sources are the same when they share their buffer: a re-run never compares
// image contents.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <zub_core/build/build.hpp>
#include <zub_core/image/image.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/resource.hpp>

namespace zub_pieces::image {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_geometry::Color;
using zub_spec::ImageSource;
using ImageFit = zub_spec::props::ImageMode;

// Equal when the same case names the same text, shares the same bytes or the same bitmap.
bool same_source(const ImageSource& a, const ImageSource& b);

// Bytes (moved into a shared buffer), an image or vector name, a bitmap
// (kept alive by the source), a signal of a source, or a callback.
template <class A>
canvas::Reactive<ImageSource> into_image_source(A&& input)
{
    using D = std::remove_cvref_t<A>;
    if constexpr (std::same_as<D, canvas::Reactive<ImageSource>>)
        return std::forward<A>(input);
    else if constexpr (std::same_as<D, ImageSource>)
        return canvas::Reactive<ImageSource>(std::forward<A>(input));
    else if constexpr (std::same_as<D, zub_spec::Bytes>)
        return canvas::Reactive<ImageSource>(ImageSource::bytes(std::forward<A>(input)));
    else if constexpr (std::same_as<D, zub_spec::resource::ImageName> || std::same_as<D, zub_spec::resource::VectorName>)
        return canvas::Reactive<ImageSource>(ImageSource::named(input.text()));
    else if constexpr (std::same_as<D, zub_core::image::Bitmap>)
        return canvas::Reactive<ImageSource>::computed([bitmap = input] { return ImageSource::decoded(bitmap.id()); });
    else if constexpr (std::same_as<D, zub_reactive::Signal<ImageSource>>)
        return canvas::Reactive<ImageSource>::computed([signal = input] { return signal.get(); });
    else
        return canvas::into_reactive<ImageSource>(std::forward<A>(input));
}

class Image {
public:
    explicit Image(canvas::Reactive<ImageSource> source) : m_source(std::move(source)) {}

    // Width ÷ height: the image takes the largest size of that ratio it is offered.
    Image keep_aspect(double ratio) &&
    {
        m_keep_aspect = ratio;
        return std::move(*this);
    }
    Image tint(Color color) &&
    {
        m_tint = color;
        return std::move(*this);
    }
    Image fit(ImageFit fit) &&
    {
        m_fit = fit;
        return std::move(*this);
    }
    Image template_image(bool on = true) &&
    {
        m_template = on;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    canvas::Reactive<ImageSource> m_source;
    std::optional<double> m_keep_aspect;
    std::optional<Color> m_tint;
    ImageFit m_fit = ImageFit::Fit;
    bool m_template = false;
};

template <class S>
Image image(S&& source)
{
    return Image(into_image_source(std::forward<S>(source)));
}

enum class VectorWeight : std::uint8_t { Light, Regular, Bold };

// The resource a vector of that weight shows: "name__light", "name", "name__bold".
std::string vector_resource(const zub_spec::resource::VectorName& name, VectorWeight weight);

class Vector {
public:
    Vector(canvas::Reactive<zub_spec::resource::VectorName> name, VectorWeight weight)
        : m_name(std::move(name)), m_weight(weight)
    {
    }

    // A colour, a colour signal or a callback.
    template <class C>
    Vector tint(C&& color) &&
    {
        m_tint = canvas::into_reactive<Color>(std::forward<C>(color));
        return std::move(*this);
    }
    Vector template_image(bool on = true) &&
    {
        m_template = on;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    canvas::Reactive<zub_spec::resource::VectorName> m_name;
    VectorWeight m_weight;
    std::optional<canvas::Reactive<Color>> m_tint;
    bool m_template = false;
};

// A name, a name signal or a callback answering one.
template <class N>
Vector vector(N&& name, VectorWeight weight = VectorWeight::Regular)
{
    return Vector(canvas::into_reactive<zub_spec::resource::VectorName>(std::forward<N>(name)), weight);
}

} // namespace zub_pieces::image
