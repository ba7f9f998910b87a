// The progress ring over a sidebar item's icon: a drawing area laid over
// the icon in its overlay, named "zub.nav.icon-progress". It draws a circle
// filled with the window colour and stroked along the fraction, or spins a
// quarter arc once every 0.9 s while the amount of work is open. Its
// geometry follows the icon's size at every draw.

#include "lists/sidebar.hpp"

#include <algorithm>
#include <cmath>

namespace zub_toolkit_gtk::sidebar {

using namespace detail;

namespace {

constexpr const char* RING_NAME = "zub.nav.icon-progress";
constexpr const char* RING_KEY = "zub-ring";
constexpr double SPIN_SECONDS = 0.9;
constexpr double PI = 3.14159265358979323846;

struct Ring {
    ProgressKind kind = ProgressKind::None;
    double end = 0;
    double angle = 0; // the spin's turn, added to the resting start
    guint tick = 0;
    gint64 spin_start = 0;
};

Ring* ring_of(GtkWidget* area)
{
    return area ? static_cast<Ring*>(g_object_get_data(G_OBJECT(area), RING_KEY)) : nullptr;
}

GtkWidget* find_ring(GtkWidget* icon)
{
    for (GtkWidget* c = gtk_widget_get_first_child(icon); c; c = gtk_widget_get_next_sibling(c))
        if (g_strcmp0(gtk_widget_get_name(c), RING_NAME) == 0)
            return c;
    return nullptr;
}

void draw_ring(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer)
{
    zub_process::ffi_guard::contain([&] {
        Ring* ring = ring_of(GTK_WIDGET(area));
        if (!ring || ring->kind == ProgressKind::None)
            return;
        RingGeometry g = ring_geometry(width, height);
        if (g.diameter <= 0)
            return;
        double r = g.diameter / 2;
        GdkRGBA fill = theme_color(GTK_WIDGET(area), "window_bg_color", GdkRGBA { 1, 1, 1, 1 });
        GdkRGBA stroke {};
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(area)), &stroke);
        G_GNUC_END_IGNORE_DEPRECATIONS
        cairo_arc(cr, g.center_x, g.center_y, r, 0, 2 * PI);
        cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, 0.82);
        cairo_fill(cr);
        if (ring->end <= 0)
            return;
        double start = -PI / 2 + ring->angle;
        cairo_new_path(cr);
        cairo_arc(cr, g.center_x, g.center_y, r, start, start + 2 * PI * ring->end);
        cairo_set_line_width(cr, 2);
        gdk_cairo_set_source_rgba(cr, &stroke);
        cairo_stroke(cr);
    });
}

void stop_spin(GtkWidget* area, Ring& ring)
{
    if (ring.tick)
        gtk_widget_remove_tick_callback(area, ring.tick);
    ring.tick = 0;
    ring.angle = 0;
}

void start_spin(GtkWidget* area, Ring& ring)
{
    if (ring.tick)
        return; // the same spin goes on; it is never stacked
    ring.spin_start = 0;
    ring.tick = add_tick(area, [area](GdkFrameClock* clock) {
        Ring* r = ring_of(area);
        if (!r)
            return false;
        gint64 now = gdk_frame_clock_get_frame_time(clock);
        if (!r->spin_start)
            r->spin_start = now;
        double turns = static_cast<double>(now - r->spin_start) / (SPIN_SECONDS * 1e6);
        r->angle = 2 * PI * (turns - std::floor(turns));
        gtk_widget_queue_draw(area);
        return true;
    });
}

} // namespace

void progress_update(GtkWidget* icon, ProgressKind kind, double fraction)
{
    if (!icon || !GTK_IS_OVERLAY(icon))
        return;
    GtkWidget* area = find_ring(icon);
    if (kind == ProgressKind::None) {
        if (area)
            gtk_overlay_remove_overlay(GTK_OVERLAY(icon), area); // the spin goes with it
        return;
    }
    if (!area) {
        area = gtk_drawing_area_new();
        gtk_widget_set_name(area, RING_NAME);
        gtk_widget_set_can_target(area, FALSE);
        g_object_set_data_full(G_OBJECT(area), RING_KEY, new Ring(), [](gpointer p) { delete static_cast<Ring*>(p); });
        gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), &draw_ring, nullptr, nullptr);
        gtk_overlay_add_overlay(GTK_OVERLAY(icon), area);
    }
    Ring* ring = ring_of(area);
    if (!ring)
        return;
    ring->kind = kind;
    if (kind == ProgressKind::Fraction) {
        stop_spin(area, *ring);
        ring->end = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    } else {
        ring->end = 0.25;
        start_spin(area, *ring);
    }
    gtk_widget_queue_draw(area);
}

RingState ring_state(GtkWidget* icon)
{
    RingState out;
    GtkWidget* area = icon ? find_ring(icon) : nullptr;
    Ring* ring = ring_of(area);
    if (!ring)
        return out;
    out.shown = true;
    out.end = ring->end;
    out.spinning = ring->tick != 0;
    return out;
}

} // namespace zub_toolkit_gtk::sidebar
