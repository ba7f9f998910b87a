#include "internal.hpp"
#include "owned.hpp"

#include <algorithm>
#include <cmath>

namespace zub_toolkit_gtk::detail {

namespace {

using zub_geometry::Color;
using zub_geometry::Rect;

struct FlippedState {
    std::optional<Color> fill;
    double radius = 0;
    bool clip = false;
    std::optional<double> section_card;
    bool pane_background = false;
    std::optional<zub_geometry::Size> content_size;
    SizeObserver observer;
    int last_width = -1;
    int last_height = -1;
};

struct ZubFlipped {
    GtkWidget parent_instance;
    FlippedState* state;
};

struct ZubFlippedClass {
    GtkWidgetClass parent_class;
};

GtkWidgetClass* parent_class = nullptr;

FlippedState& state_of(GtkWidget* w)
{
    return *reinterpret_cast<ZubFlipped*>(w)->state;
}

GdkRGBA rgba(Color c)
{
    return { static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a) };
}

// The theme's text is light on a dark theme; the fallbacks follow it when the
// theme names no colour for a surface.
bool theme_is_dark(GtkWidget* w)
{
    GdkRGBA fg { 0, 0, 0, 1 };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(w), &fg);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return 0.2126 * fg.red + 0.7152 * fg.green + 0.0722 * fg.blue > 0.5;
}

void flipped_dispose(GObject* object)
{
    zub_process::ffi_guard::contain([&] {
        GtkWidget* w = GTK_WIDGET(object);
        while (GtkWidget* child = gtk_widget_get_first_child(w))
            gtk_widget_unparent(child);
    });
    G_OBJECT_CLASS(parent_class)->dispose(object);
}

void flipped_finalize(GObject* object)
{
    zub_process::ffi_guard::contain([&] { delete reinterpret_cast<ZubFlipped*>(object)->state; });
    G_OBJECT_CLASS(parent_class)->finalize(object);
}

void flipped_measure(GtkWidget* w, GtkOrientation orientation, int, int* minimum, int* natural, int* minimum_baseline,
                     int* natural_baseline)
{
    // GTK never sizes the engine's containers: only a scroll document asks
    // for its content size, so that its scrolled window can scroll it.
    int size = zub_process::ffi_guard::contain(0, [&] {
        auto& st = state_of(w);
        if (!st.content_size)
            return 0;
        double v = orientation == GTK_ORIENTATION_HORIZONTAL ? st.content_size->width : st.content_size->height;
        return static_cast<int>(std::ceil(std::max(v, 0.0)));
    });
    *minimum = size;
    *natural = size;
    *minimum_baseline = -1;
    *natural_baseline = -1;
}

void allocate_child(GtkWidget* child)
{
    // A popover placed on the container (a context menu) has its own surface.
    if (GTK_IS_POPOVER(child)) {
        gtk_popover_present(GTK_POPOVER(child));
        return;
    }
    if (!gtk_widget_get_visible(child))
        return;
    std::optional<Rect> frame = placed_frame(child);
    int min_w = 0;
    int min_h = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_w, nullptr, nullptr, nullptr);
    Rect r = frame.value_or(Rect { 0, 0, 0, 0 });
    int width = std::max(static_cast<int>(std::lround(std::max(r.width, 0.0))), min_w);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, &min_h, nullptr, nullptr, nullptr);
    int height = std::max(static_cast<int>(std::lround(std::max(r.height, 0.0))), min_h);

    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(r.x), static_cast<float>(r.y));
    GskTransform* t = gsk_transform_translate(nullptr, &origin);
    if (auto placed = slots().transforms.get(key(child))) {
        zub_geometry::Point anchor = placed->anchor.value_or(zub_geometry::Point { 0, 0 });
        const auto& m = placed->transform;
        graphene_point_t a = GRAPHENE_POINT_INIT(static_cast<float>(anchor.x), static_cast<float>(anchor.y));
        graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-anchor.x), static_cast<float>(-anchor.y));
        graphene_matrix_t matrix;
        graphene_matrix_init_from_2d(&matrix, m.m11, m.m12, m.m21, m.m22, m.tx, m.ty);
        t = gsk_transform_translate(t, &a);
        t = gsk_transform_matrix(t, &matrix);
        t = gsk_transform_translate(t, &back);
    }
    gtk_widget_allocate(child, width, height, -1, t);
}

void flipped_size_allocate(GtkWidget* w, int width, int height, int)
{
    zub_process::ffi_guard::contain([&] {
        for (GtkWidget* child = gtk_widget_get_first_child(w); child; child = gtk_widget_get_next_sibling(child))
            allocate_child(child);
        auto& st = state_of(w);
        if (width != st.last_width || height != st.last_height) {
            st.last_width = width;
            st.last_height = height;
            if (st.observer)
                st.observer(width, height);
        }
    });
}

// Appends the node, clipped to the outline only if it reaches past it; a
// group is split, so that only its members that reach past are clipped, each
// on its own, and what lies wholly outside is left out.
void append_within(GtkSnapshot* snapshot, GskRenderNode* node, const GskRoundedRect& outline, bool rounded)
{
    if (gsk_render_node_get_node_type(node) == GSK_CONTAINER_NODE) {
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            append_within(snapshot, gsk_container_node_get_child(node, i), outline, rounded);
        return;
    }
    graphene_rect_t drawn;
    gsk_render_node_get_bounds(node, &drawn);
    if (!graphene_rect_intersection(&outline.bounds, &drawn, nullptr))
        return;
    if (rounded ? gsk_rounded_rect_contains_rect(&outline, &drawn) : graphene_rect_contains_rect(&outline.bounds, &drawn)) {
        gtk_snapshot_append_node(snapshot, node);
        return;
    }
    if (rounded)
        gtk_snapshot_push_rounded_clip(snapshot, &outline);
    else
        gtk_snapshot_push_clip(snapshot, &outline.bounds);
    gtk_snapshot_append_node(snapshot, node);
    gtk_snapshot_pop(snapshot);
}

void flipped_snapshot(GtkWidget* w, GtkSnapshot* snapshot)
{
    zub_process::ffi_guard::contain([&] {
        auto& st = state_of(w);
        float width = static_cast<float>(gtk_widget_get_width(w));
        float height = static_cast<float>(gtk_widget_get_height(w));
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
        if (st.pane_background) {
            GdkRGBA bg = theme_color(w, "window_bg_color", theme_is_dark(w) ? GdkRGBA { 0.14f, 0.14f, 0.15f, 1 } : GdkRGBA { 1, 1, 1, 1 });
            gtk_snapshot_append_color(snapshot, &bg, &bounds);
        }
        if (st.section_card) {
            GdkRGBA card = theme_color(w, "card_bg_color", theme_is_dark(w) ? GdkRGBA { 0.2f, 0.2f, 0.22f, 1 } : GdkRGBA { 0.95f, 0.95f, 0.97f, 1 });
            GskRoundedRect rr;
            float r = static_cast<float>(*st.section_card);
            gsk_rounded_rect_init_from_rect(&rr, &bounds, r);
            gtk_snapshot_push_rounded_clip(snapshot, &rr);
            gtk_snapshot_append_color(snapshot, &card, &bounds);
            gtk_snapshot_pop(snapshot);
        }
        // A clear fill paints nothing and gets no node.
        if (st.fill && st.fill->a > 0) {
            GdkRGBA fill = rgba(*st.fill);
            if (st.radius > 0) {
                GskRoundedRect rr;
                gsk_rounded_rect_init_from_rect(&rr, &bounds, static_cast<float>(st.radius));
                gtk_snapshot_push_rounded_clip(snapshot, &rr);
                gtk_snapshot_append_color(snapshot, &fill, &bounds);
                gtk_snapshot_pop(snapshot);
            } else {
                gtk_snapshot_append_color(snapshot, &fill, &bounds);
            }
        }
        if (!st.clip && st.radius <= 0) {
            for (GtkWidget* child = gtk_widget_get_first_child(w); child; child = gtk_widget_get_next_sibling(child))
                gtk_widget_snapshot_child(w, child, snapshot);
            return;
        }
        // What the children drew is clipped only where it reaches past the
        // outline (a background under them, a row at the edge): a clip around
        // what stays inside changes no pixel, while GL renderers draw a rounded
        // clip that meets another rounded one inside (a text field's) offscreen.
        GtkSnapshot* inner = gtk_snapshot_new();
        for (GtkWidget* child = gtk_widget_get_first_child(w); child; child = gtk_widget_get_next_sibling(child))
            gtk_widget_snapshot_child(w, child, inner);
        OwnedRenderNode content(gtk_snapshot_free_to_node(inner));
        if (!content)
            return;
        GskRoundedRect outline;
        gsk_rounded_rect_init_from_rect(&outline, &bounds, static_cast<float>(std::max(st.radius, 0.0)));
        append_within(snapshot, content.get(), outline, st.radius > 0);
    });
}

void flipped_class_init(gpointer klass, gpointer)
{
    parent_class = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(klass));
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->dispose = &flipped_dispose;
    object_class->finalize = &flipped_finalize;
    auto* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->measure = &flipped_measure;
    widget_class->size_allocate = &flipped_size_allocate;
    widget_class->snapshot = &flipped_snapshot;
    gtk_widget_class_set_css_name(widget_class, "zubflipped");
}

void flipped_init(GTypeInstance* instance, gpointer)
{
    reinterpret_cast<ZubFlipped*>(instance)->state = new FlippedState();
}

GType flipped_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(GTK_TYPE_WIDGET, g_intern_static_string("ZubFlipped"),
                                                sizeof(ZubFlippedClass), &flipped_class_init, sizeof(ZubFlipped),
                                                &flipped_init, GTypeFlags {});
        g_once_init_leave(&type, t);
    }
    return type;
}

} // namespace

GdkRGBA theme_color(GtkWidget* w, const char* name, GdkRGBA fallback)
{
    GdkRGBA out = fallback;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(w), name, &out))
        out = fallback;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

GtkWidget* flipped_new()
{
    return GTK_WIDGET(g_object_new(flipped_type(), nullptr));
}

bool is_flipped(GtkWidget* widget)
{
    return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, flipped_type());
}

void set_surface(GtkWidget* flipped, std::optional<Color> fill, bool clip, double radius)
{
    if (!is_flipped(flipped))
        return;
    auto& st = state_of(flipped);
    st.fill = fill;
    st.radius = radius;
    st.clip = clip;
    gtk_widget_queue_draw(flipped);
}

void set_section_card(GtkWidget* flipped, double radius)
{
    if (!is_flipped(flipped))
        return;
    state_of(flipped).section_card = radius;
    gtk_widget_queue_draw(flipped);
}

void set_pane_background(GtkWidget* flipped, bool on)
{
    if (!is_flipped(flipped))
        return;
    state_of(flipped).pane_background = on;
    gtk_widget_queue_draw(flipped);
}

void set_content_size(GtkWidget* flipped, std::optional<zub_geometry::Size> size)
{
    if (!is_flipped(flipped))
        return;
    state_of(flipped).content_size = size;
    gtk_widget_queue_resize(flipped);
}

void observe_size(GtkWidget* flipped, SizeObserver observer)
{
    if (is_flipped(flipped))
        state_of(flipped).observer = std::move(observer);
}

std::optional<Rect> placed_frame(GtkWidget* child)
{
    if (auto shown = slots().shown_frames.get(key(child)))
        return shown;
    return slots().base_frames.get(key(child));
}

} // namespace zub_toolkit_gtk::detail
