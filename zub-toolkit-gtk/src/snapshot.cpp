// Snapshots of windows and views: the widget is rendered with its window's
// own renderer into a texture and read back as RGBA rows.

#include "owned.hpp"
#include "state.hpp"

#include <gdk/x11/gdkx.h>

#include <cmath>

#include <fmt/core.h>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

zub_spec::SnapshotResult fail(std::string text)
{
    return zub_base::Err(std::move(text));
}

// Chrome mode renders the whole window, title bar included.
zub_spec::SnapshotResult render(GtkWidget* w, bool chrome)
{
    if (!w)
        return fail(std::string(zub_spec::NO_WINDOW_CONTENT));
    GtkNative* native = gtk_widget_get_native(w);
    if (!native || !gtk_widget_get_root(w))
        return fail("view is not in a window");
    GtkWidget* target = chrome ? GTK_WIDGET(native) : w;
    GskRenderer* renderer = gtk_native_get_renderer(native);
    if (!renderer || !gtk_widget_get_mapped(target)) {
        // The window's number is its X window where there is one.
        GdkSurface* surface = gtk_native_get_surface(native);
        unsigned long number = surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
        return fail(fmt::format("window {} is not on screen", number));
    }
    int width = gtk_widget_get_width(target);
    int height = gtk_widget_get_height(target);
    if (width <= 0 || height <= 0)
        return fail("zero-size window");
    // A view waiting for its allocation has no image yet.
    if (gtk_widget_get_visible(target) && !gtk_widget_get_child_visible(target))
        return fail("the window server has no image for this window");
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GtkWidget* parent = gtk_widget_get_parent(target);
    if (parent) {
        // The view as its parent draws it, moved back to the origin.
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t at;
        if (!gtk_widget_compute_point(target, parent, &origin, &at))
            at = origin;
        graphene_point_t back = GRAPHENE_POINT_INIT(-at.x, -at.y);
        gtk_snapshot_translate(snapshot, &back);
        gtk_widget_snapshot_child(parent, target, snapshot);
    } else {
        auto paintable = zub_base::adopt_object(gtk_widget_paintable_new(target));
        gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    }
    OwnedRenderNode node(gtk_snapshot_free_to_node(snapshot));
    if (!node)
        return fail("the window server has no image for this window");
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto held = zub_base::adopt_object(gsk_renderer_render_texture(renderer, node.get(), &viewport));
    GdkTexture* texture = held.get();
    node.reset();
    if (!texture)
        return fail("the window server has no image for this window");
    int tw = gdk_texture_get_width(texture);
    int th = gdk_texture_get_height(texture);
    std::size_t stride = static_cast<std::size_t>(tw) * 4;
    std::vector<std::uint8_t> bgra(stride * static_cast<std::size_t>(th));
    gdk_texture_download(texture, bgra.data(), stride);
    // Premultiplied BGRA in memory becomes straight RGBA.
    auto rgba = std::make_shared<std::vector<std::uint8_t>>(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        std::uint8_t a = bgra[i + 3];
        auto un = [a](std::uint8_t v) {
            return a == 0 ? std::uint8_t { 0 } : static_cast<std::uint8_t>(std::min(255, (v * 255 + a / 2) / a));
        };
        (*rgba)[i] = un(bgra[i + 2]);
        (*rgba)[i + 1] = un(bgra[i + 1]);
        (*rgba)[i + 2] = un(bgra[i]);
        (*rgba)[i + 3] = a;
    }
    double scale = static_cast<double>(tw) / width;
    auto image = zub_spec::NativeSnapshot::make(static_cast<std::uint32_t>(tw), static_cast<std::uint32_t>(th), scale,
                                                std::move(rgba));
    if (!image.is_ok())
        return fail("no bitmap rep");
    return std::move(image).value();
}

// A window's root sits in the window's overlay, which also holds the covers
// presented over it: the window's content is the overlay, as it is on screen.
GtkWidget* content_of(GtkWidget* root)
{
    GtkWidget* parent = root ? gtk_widget_get_parent(root) : nullptr;
    if (parent && GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == root && GTK_IS_WINDOW(gtk_widget_get_parent(parent)))
        return parent;
    return root;
}

} // namespace

bool Gtk::window_image_support()
{
    return true;
}

zub_spec::SnapshotResult Gtk::snapshot_window()
{
    if (!m->main || m->main->closed)
        return fail(std::string(zub_spec::NO_WINDOW_CONTENT));
    return render(content_of(widget_of(m->main->root)), false);
}

zub_spec::SnapshotResult Gtk::snapshot_window_of(const zub_spec::Handle& view)
{
    return render(content_of(widget_of(view)), false);
}

zub_spec::SnapshotResult Gtk::snapshot_window_chrome()
{
    if (!m->main || m->main->closed)
        return fail(std::string(zub_spec::NO_WINDOW_CONTENT));
    return render(widget_of(m->main->root), true);
}

} // namespace zub_toolkit_gtk
