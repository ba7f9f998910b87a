// The image operations of the toolkit: decoding bytes into held bitmaps,
// describing and encoding them, and releasing them. Answers are events to
// no node, emitted before the operation returns.

#include "../owned.hpp"
#include "bitmaps.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "../canvas.hpp"
#include "../state.hpp"

namespace zub_toolkit_gtk {

namespace detail {

namespace {

struct Description {
    zub_spec::BitmapInfo info;
    zub_spec::ImageProperties properties;
};

std::map<zub_spec::BitmapId, Description>& descriptions()
{
    thread_local std::map<zub_spec::BitmapId, Description> table;
    return table;
}

const cairo_user_data_key_t PIXELS_KEY {};

} // namespace

OwnedSurface scaled_to_fit(cairo_surface_t* surface, zub_geometry::Size max)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    double w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0)
        return {};
    double factor = std::min({ max.width / w, max.height / h, 1.0 });
    if (!(factor < 1))
        return {};
    int tw = std::max(1, static_cast<int>(std::lround(w * factor)));
    int th = std::max(1, static_cast<int>(std::lround(h * factor)));
    OwnedSurface target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th));
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    OwnedCairo cr(cairo_create(target.get()));
    cairo_scale(cr.get(), tw / w, th / h);
    cairo_set_source_surface(cr.get(), surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(target.get());
    return target;
}

void keep_bitmap(zub_spec::BitmapId id, cairo_surface_t* surface, zub_spec::BitmapInfo info,
                 zub_spec::ImageProperties properties)
{
    hold_bitmap(id, surface);
    descriptions().insert_or_assign(id, Description { info, std::move(properties) });
}

void forget_bitmap(zub_spec::BitmapId id)
{
    drop_bitmap(id);
    descriptions().erase(id);
}

std::optional<zub_spec::BitmapInfo> bitmap_info(zub_spec::BitmapId id)
{
    auto found = descriptions().find(id);
    if (found == descriptions().end())
        return std::nullopt;
    return found->second.info;
}

std::optional<zub_spec::ImageProperties> bitmap_properties(zub_spec::BitmapId id)
{
    auto found = descriptions().find(id);
    if (found == descriptions().end())
        return std::nullopt;
    return found->second.properties;
}

cairo_surface_t* surface_of(images::Pixels pixels)
{
    auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(pixels.data));
    OwnedSurface surface(
        cairo_image_surface_create_for_data(owned->data(), CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width),
                                            static_cast<int>(pixels.height), static_cast<int>(pixels.stride())));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    auto* data = owned.release();
    cairo_surface_set_user_data(surface.get(), &PIXELS_KEY, data,
                                [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
    return surface.release();
}

images::PixelView view_of(cairo_surface_t* surface)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return {};
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0)
        return {};
    return { static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
             static_cast<std::size_t>(cairo_image_surface_get_stride(surface)), cairo_image_surface_get_data(surface) };
}

GdkTexture* bitmap_texture(zub_spec::BitmapId id)
{
    cairo_surface_t* surface = held_bitmap(id);
    images::PixelView view = view_of(surface);
    if (!view.data)
        return nullptr;
    // The texture keeps the surface alive for as long as it reads its rows.
    zub_base::OwnedBytes bytes(g_bytes_new_with_free_func(
        view.data, view.stride * view.height,
        [](gpointer s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); }, cairo_surface_reference(surface)));
    return gdk_memory_texture_new(static_cast<int>(view.width), static_cast<int>(view.height), GDK_MEMORY_DEFAULT,
                                  bytes.get(), view.stride);
}

} // namespace detail

using namespace detail;

void Gtk::decode_image(std::uint64_t request, zub_spec::SharedBytes bytes)
{
    auto fail = [&] { emit(zub_spec::NodeId::none(), zub_spec::events::ImageDecoded { request, zub_spec::ImageError::Undecodable }); };
    if (!bytes)
        return fail();
    auto decoded = images::decode(*bytes);
    if (!decoded)
        return fail();
    images::Decoded& d = decoded.value();
    zub_spec::BitmapInfo info { { static_cast<double>(d.pixels.width), static_cast<double>(d.pixels.height) }, 1,
                                zub_spec::sniff_format(*bytes), d.pixels.has_alpha };
    cairo_surface_t* surface = surface_of(std::move(d.pixels));
    if (!surface)
        return fail();
    // The bitmap is kept under its request's number.
    keep_bitmap(request, surface, info, std::move(d.properties));
    emit(zub_spec::NodeId::none(), zub_spec::events::ImageDecoded { request, info });
}

std::optional<zub_spec::BitmapInfo> Gtk::image_info(zub_spec::BitmapId bitmap)
{
    return bitmap_info(bitmap);
}

zub_spec::ImageProperties Gtk::image_properties(zub_spec::BitmapId bitmap)
{
    return bitmap_properties(bitmap).value_or(zub_spec::ImageProperties {});
}

void Gtk::encode_image(std::uint64_t request, zub_spec::BitmapId bitmap, zub_spec::ImageFormat format,
                       const zub_spec::EncodeOptions& options)
{
    auto answer = [&](zub_spec::EncodeResult result) {
        emit(zub_spec::NodeId::none(), zub_spec::events::ImageEncoded { std::move(result), request });
    };
    auto formats = images::encode_formats();
    if (std::find(formats.begin(), formats.end(), format) == formats.end())
        return answer(zub_spec::ImageError::UnsupportedFormat);
    cairo_surface_t* surface = held_bitmap(bitmap);
    if (!surface)
        return answer(zub_spec::ImageError::Released);
    OwnedSurface scaled = options.max_size ? scaled_to_fit(surface, *options.max_size) : OwnedSurface {};
    images::PixelView view = view_of(scaled ? scaled.get() : surface);
    if (!view.data)
        return answer(zub_spec::ImageError::UnsupportedFormat);
    auto encoded = images::encode(view, format, options.quality);
    if (!encoded)
        return answer(encoded.error());
    answer(std::move(encoded).value());
}

std::vector<zub_spec::ImageFormat> Gtk::encode_formats()
{
    return images::encode_formats();
}

void Gtk::release_image(zub_spec::BitmapId bitmap)
{
    forget_bitmap(bitmap);
}

} // namespace zub_toolkit_gtk
