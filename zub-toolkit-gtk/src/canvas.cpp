// Canvas painting: the widget that shows the engine's last replayed display
// list, and the one Cairo painter every list goes through.

#include "canvas.hpp"
#include "internal.hpp"
#include "owned.hpp"
#include "render/offscreen.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <variant>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_base/quote.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

using zub_geometry::Color;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_spec::DrawOp;
using zub_spec::Paint;
using zub_spec::Shape;
using zub_spec::StrokeStyle;
namespace draw = zub_spec::draw;

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// ---- Per-thread tables: each canvas's list, and the bitmaps images draw from.

SideTable<zub_spec::DisplayList>& ops_table()
{
    thread_local SideTable<zub_spec::DisplayList> table = SideTable<zub_spec::DisplayList>::build();
    return table;
}

std::map<zub_spec::BitmapId, OwnedSurface>& bitmaps()
{
    thread_local std::map<zub_spec::BitmapId, OwnedSurface> table;
    return table;
}

// ---- Shapes as Cairo paths

constexpr double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

void add_ellipse(cairo_t* cr, Rect r)
{
    // Four cubic quarters, so that a flat rectangle needs no singular scale.
    constexpr double k = 0.5522847498307936;
    double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    double rx = r.width / 2, ry = r.height / 2;
    cairo_move_to(cr, cx + rx, cy);
    cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    cairo_close_path(cr);
}

void add_rounded_rect(cairo_t* cr, Rect r, double radius)
{
    double limit = std::min(std::abs(r.width), std::abs(r.height)) / 2;
    double rad = std::isfinite(radius) ? std::clamp(radius, 0.0, limit) : 0.0;
    if (rad <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - rad, y0 + rad, rad, radians(-90), 0);
    cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, radians(90));
    cairo_arc(cr, x0 + rad, y1 - rad, rad, radians(90), radians(180));
    cairo_arc(cr, x0 + rad, y0 + rad, rad, radians(180), radians(270));
    cairo_close_path(cr);
}

// Appends the shape as a sub-path; its fill rule, or none when it has no path.
std::optional<cairo_fill_rule_t> append_shape(cairo_t* cr, const Shape& shape)
{
    namespace sh = zub_spec::shape;
    cairo_new_sub_path(cr);
    return std::visit(
        Overload {
            [&](const sh::Rect& s) -> std::optional<cairo_fill_rule_t> {
                cairo_rectangle(cr, s.rect.x, s.rect.y, s.rect.width, s.rect.height);
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::RoundedRect& s) -> std::optional<cairo_fill_rule_t> {
                add_rounded_rect(cr, s.rect, s.radius);
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::Ellipse& s) -> std::optional<cairo_fill_rule_t> {
                add_ellipse(cr, s.rect);
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::Arc& s) -> std::optional<cairo_fill_rule_t> {
                // Increasing angles turn clockwise on a canvas whose y grows downwards.
                double cx = s.rect.x + s.rect.width / 2, cy = s.rect.y + s.rect.height / 2;
                double r = std::min(s.rect.width, s.rect.height) / 2;
                cairo_arc(cr, cx, cy, std::max(r, 0.0), radians(s.start), radians(s.start + s.sweep));
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::Line& s) -> std::optional<cairo_fill_rule_t> {
                cairo_move_to(cr, s.from.x, s.from.y);
                cairo_line_to(cr, s.to.x, s.to.y);
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::Polygon& s) -> std::optional<cairo_fill_rule_t> {
                if (s.points.size() < 2)
                    return std::nullopt;
                cairo_move_to(cr, s.points.front().x, s.points.front().y);
                for (std::size_t i = 1; i < s.points.size(); ++i)
                    cairo_line_to(cr, s.points[i].x, s.points[i].y);
                cairo_close_path(cr);
                return CAIRO_FILL_RULE_WINDING;
            },
            [&](const sh::Path& s) -> std::optional<cairo_fill_rule_t> {
                if (s.path.segments.empty())
                    return std::nullopt;
                // A path may begin with a curve: it starts from the origin.
                Point current { 0, 0 };
                cairo_move_to(cr, 0, 0);
                for (const auto& seg : s.path.segments) {
                    std::visit(Overload {
                                   [&](const zub_spec::seg::MoveTo& m) {
                                       cairo_move_to(cr, m.to.x, m.to.y);
                                       current = m.to;
                                   },
                                   [&](const zub_spec::seg::LineTo& l) {
                                       cairo_line_to(cr, l.to.x, l.to.y);
                                       current = l.to;
                                   },
                                   [&](const zub_spec::seg::QuadTo& q) {
                                       Point c1 { current.x + (q.control.x - current.x) * 2 / 3,
                                                  current.y + (q.control.y - current.y) * 2 / 3 };
                                       Point c2 { q.to.x + (q.control.x - q.to.x) * 2 / 3,
                                                  q.to.y + (q.control.y - q.to.y) * 2 / 3 };
                                       cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, q.to.x, q.to.y);
                                       current = q.to;
                                   },
                                   [&](const zub_spec::seg::CubicTo& c) {
                                       cairo_curve_to(cr, c.control1.x, c.control1.y, c.control2.x, c.control2.y,
                                                      c.to.x, c.to.y);
                                       current = c.to;
                                   },
                                   [&](const zub_spec::seg::Close&) { cairo_close_path(cr); },
                               },
                               seg);
                }
                return s.path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
            },
        },
        shape.form);
}

std::optional<cairo_fill_rule_t> new_shape_path(cairo_t* cr, const Shape& shape)
{
    cairo_new_path(cr);
    auto rule = append_shape(cr, shape);
    if (!rule)
        cairo_new_path(cr);
    return rule;
}

// ---- Paints and stroke styles

void add_stops(cairo_pattern_t* pattern, const std::vector<zub_spec::GradientStop>& stops)
{
    for (const auto& [offset, c] : stops)
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, c.a);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

// Sets the source; false when the paint draws nothing (a gradient without
// stops, a radial gradient over flat bounds). Gradient points are unit
// coordinates of `bounds`.
bool set_paint(cairo_t* cr, const Paint& paint, Rect bounds)
{
    return std::visit(
        Overload {
            [&](const Color& c) {
                cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
                return true;
            },
            [&](const zub_spec::LinearGradient& g) {
                if (g.stops.empty())
                    return false;
                OwnedPattern p(cairo_pattern_create_linear(
                    bounds.x + bounds.width * g.start.x, bounds.y + bounds.height * g.start.y,
                    bounds.x + bounds.width * g.end.x, bounds.y + bounds.height * g.end.y));
                add_stops(p.get(), g.stops);
                cairo_set_source(cr, p.get());
                return true;
            },
            [&](const zub_spec::RadialGradient& g) {
                if (g.stops.empty() || !(bounds.width > 0) || !(bounds.height > 0))
                    return false;
                // Drawn in the unit square stretched onto the bounds: circles
                // become ellipses on bounds that are not square.
                OwnedPattern p(
                    cairo_pattern_create_radial(g.center.x, g.center.y, 0, g.center.x, g.center.y, g.radius));
                add_stops(p.get(), g.stops);
                cairo_matrix_t to_unit;
                cairo_matrix_init(&to_unit, 1 / bounds.width, 0, 0, 1 / bounds.height, -bounds.x / bounds.width,
                                  -bounds.y / bounds.height);
                cairo_pattern_set_matrix(p.get(), &to_unit);
                cairo_set_source(cr, p.get());
                return true;
            },
        },
        paint);
}

void apply_stroke_style(cairo_t* cr, const StrokeStyle& style)
{
    cairo_set_line_width(cr, std::isfinite(style.width) ? std::max(style.width, 0.0) : 1.0);
    cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(style.cap));
    cairo_set_line_join(cr, static_cast<cairo_line_join_t>(style.join));
    cairo_set_miter_limit(cr, std::isfinite(style.miter_limit) ? style.miter_limit : 10.0);
    // Cairo refuses negative lengths and an all-zero pattern; those stroke solid.
    bool usable = !style.dash.empty();
    bool any = false;
    for (double d : style.dash) {
        usable = usable && std::isfinite(d) && d >= 0;
        any = any || d > 0;
    }
    if (usable && any)
        cairo_set_dash(cr, style.dash.data(), static_cast<int>(style.dash.size()),
                       std::isfinite(style.dash_phase) ? style.dash_phase : 0);
    else
        cairo_set_dash(cr, nullptr, 0, 0);
}

// ---- Text

// Text without a family is drawn in the desktop's interface font, as labels
// are; a bare Pango context would pick fontconfig's default instead.
void use_system_family(PangoFontDescription* desc)
{
    if (pango_font_description_get_set_fields(desc) & PANGO_FONT_MASK_FAMILY)
        return;
    std::string family = "Sans";
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gchar* filled = nullptr;
        g_object_get(settings, "gtk-font-name", &filled, nullptr);
        if (zub_base::OwnedString name { filled }) {
            OwnedFontDescription system(pango_font_description_from_string(name.get()));
            if (const char* f = pango_font_description_get_family(system.get()); f && *f)
                family = f;
        }
    }
    pango_font_description_set_family(desc, family.c_str());
}

zub_spec::TextMetrics layout_text(PangoLayout* layout, const draw::Text& t)
{
    pango_layout_set_font_description(layout, OwnedFontDescription(canvas_font(t.font, t.size)).get());
    pango_layout_set_text(layout, t.text.data(), static_cast<int>(t.text.size()));
    return measure_layout(layout);
}

void draw_text(cairo_t* cr, const draw::Text& t)
{
    auto layout = zub_base::adopt_object(pango_cairo_create_layout(cr));
    zub_spec::TextMetrics metrics = layout_text(layout.get(), t);
    Point at = t.anchor.place({ t.x, t.y }, metrics);
    cairo_set_source_rgba(cr, t.color.r, t.color.g, t.color.b, t.color.a);
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_new_path(cr);
}

// ---- Images

void draw_image(cairo_t* cr, const draw::Image& image)
{
    auto found = bitmaps().find(image.bitmap);
    if (found == bitmaps().end())
        return;
    cairo_surface_t* surface = found->second.get();
    double pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
    if (!(pw > 0) || !(ph > 0))
        return;
    Rect dest = image.dest;
    double x0 = 0, y0 = 0, x1 = pw, y1 = ph, sw = pw, sh = ph;
    if (image.source) {
        const Rect& s = *image.source;
        if (!(s.width > 0) || !(s.height > 0))
            return;
        x0 = std::max(s.x, 0.0);
        y0 = std::max(s.y, 0.0);
        x1 = std::min(s.x + s.width, pw);
        y1 = std::min(s.y + s.height, ph);
        if (!(x1 > x0) || !(y1 > y0))
            return;
        // Clamping crops the destination in proportion instead of stretching.
        double kx = dest.width / s.width, ky = dest.height / s.height;
        dest = { dest.x + (x0 - s.x) * kx, dest.y + (y0 - s.y) * ky, (x1 - x0) * kx, (y1 - y0) * ky };
        sw = x1 - x0;
        sh = y1 - y0;
    }
    if (!(dest.width > 0) || !(dest.height > 0))
        return;
    double opacity = std::isnan(image.opacity) ? 0.0 : std::clamp(image.opacity, 0.0, 1.0);
    cairo_save(cr);
    cairo_rectangle(cr, dest.x, dest.y, dest.width, dest.height);
    cairo_clip(cr);
    cairo_translate(cr, dest.x, dest.y);
    cairo_scale(cr, dest.width / sw, dest.height / sh);
    cairo_set_source_surface(cr, surface, -x0, -y0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

// ---- One operation

bool invertible(const zub_geometry::Transform& t)
{
    double det = t.m11 * t.m22 - t.m12 * t.m21;
    return std::isfinite(det) && det != 0 && std::isfinite(t.tx) && std::isfinite(t.ty);
}

// The graphics-state stack as the list sees it: restores never go below the
// painter's own bracket, and a singular transform draws nothing until the
// state that held it is restored (Cairo would stop drawing altogether).
struct PaintState {
    int depth = 0;
    int blocked_from = -1; // the depth whose restore unblocks; -1 while drawing
};

void paint_op(cairo_t* cr, PaintState& st, const DrawOp& op)
{
    if (std::holds_alternative<draw::Restore>(op.op)) {
        if (st.depth == 0)
            return;
        cairo_restore(cr);
        --st.depth;
        if (st.blocked_from > st.depth)
            st.blocked_from = -1;
        return;
    }
    if (std::holds_alternative<draw::Save>(op.op)) {
        cairo_save(cr);
        ++st.depth;
        return;
    }
    if (st.blocked_from >= 0)
        return;
    std::visit(Overload {
                   [&](const draw::Fill& f) {
                       auto rule = new_shape_path(cr, f.shape);
                       if (!rule)
                           return;
                       if (set_paint(cr, f.paint, f.shape.bounds())) {
                           cairo_set_fill_rule(cr, *rule);
                           cairo_fill(cr);
                       }
                       cairo_new_path(cr);
                   },
                   [&](const draw::Stroke& s) {
                       if (!new_shape_path(cr, s.shape))
                           return;
                       // A gradient spans the shape's own bounds, not its outline's.
                       if (set_paint(cr, s.paint, s.shape.bounds())) {
                           apply_stroke_style(cr, s.style);
                           cairo_stroke(cr);
                       }
                       cairo_new_path(cr);
                   },
                   [&](const draw::Text& t) { draw_text(cr, t); },
                   [&](const draw::ShapeBatch& b) {
                       if (!b.data)
                           return;
                       const auto& d = *b.data;
                       cairo_new_path(cr);
                       for (const Point& offset : d.offsets)
                           append_shape(cr, d.shape.translated(offset.x, offset.y));
                       // Batches are one colour: a gradient paints opaque white.
                       Color c = std::holds_alternative<Color>(d.paint) ? std::get<Color>(d.paint) : Color { 1, 1, 1, 1 };
                       cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
                       if (d.stroke) {
                           apply_stroke_style(cr, *d.stroke);
                           cairo_stroke(cr);
                       } else {
                           cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                           cairo_fill(cr);
                       }
                       cairo_new_path(cr);
                   },
                   [&](const draw::Image& i) { draw_image(cr, i); },
                   [&](const draw::Clip& c) {
                       auto rule = new_shape_path(cr, c.shape);
                       if (!rule)
                           return;
                       cairo_set_fill_rule(cr, *rule);
                       cairo_clip(cr);
                   },
                   [&](const draw::Concat& c) {
                       if (!invertible(c.transform)) {
                           st.blocked_from = st.depth;
                           return;
                       }
                       const auto& t = c.transform;
                       cairo_matrix_t m;
                       cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.tx, t.ty);
                       cairo_transform(cr, &m);
                   },
                   [](const draw::Save&) { },
                   [](const draw::Restore&) { },
               },
               op.op);
}

// ---- The widget

struct ZubCanvas {
    GtkWidget parent_instance;
};

struct ZubCanvasClass {
    GtkWidgetClass parent_class;
};

void canvas_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimum_baseline,
                    int* natural_baseline)
{
    // The engine gives the canvas its frame.
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
}

void canvas_snapshot(GtkWidget* w, GtkSnapshot* snapshot)
{
    zub_process::ffi_guard::contain([&] {
        auto ops = ops_table().get(key(w));
        if (!ops || !*ops || (*ops)->empty())
            return;
        int width = gtk_widget_get_width(w), height = gtk_widget_get_height(w);
        if (width <= 0 || height <= 0)
            return;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        OwnedCairo cr(gtk_snapshot_append_cairo(snapshot, &bounds));
        // The stored list may be replaced while painting runs callbacks: paint the copy taken here.
        zub_spec::DisplayList list = *ops;
        paint_ops(cr.get(), *list);
    });
}

void canvas_class_init(gpointer klass, gpointer)
{
    auto* widget_class = GTK_WIDGET_CLASS(klass);
    widget_class->measure = &canvas_measure;
    widget_class->snapshot = &canvas_snapshot;
    gtk_widget_class_set_css_name(widget_class, "zubcanvas");
}

GType canvas_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(GTK_TYPE_WIDGET, g_intern_static_string("ZubCanvas"),
                                                sizeof(ZubCanvasClass), &canvas_class_init, sizeof(ZubCanvas),
                                                nullptr, GTypeFlags {});
        g_once_init_leave(&type, t);
    }
    return type;
}

} // namespace

GtkWidget* canvas_new()
{
    return GTK_WIDGET(g_object_new(canvas_type(), nullptr));
}

bool is_canvas(GtkWidget* widget)
{
    return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, canvas_type());
}

void canvas_lets_clicks_through(GtkWidget* widget)
{
    if (is_canvas(widget) && !g_object_get_data(G_OBJECT(widget), "zub-takes-pointer"))
        gtk_widget_set_can_target(widget, FALSE);
}

void canvas_takes_pointer(GtkWidget* widget)
{
    if (!is_canvas(widget))
        return;
    g_object_set_data(G_OBJECT(widget), "zub-takes-pointer", GINT_TO_POINTER(1));
    gtk_widget_set_can_target(widget, TRUE);
}

void canvas_replay(GtkWidget* canvas, zub_spec::DisplayList ops)
{
    if (!is_canvas(canvas))
        return;
    ops_table().insert(key(canvas), std::move(ops));
    gtk_widget_queue_draw(canvas);
}

std::vector<DrawOp> canvas_ops(GtkWidget* canvas)
{
    auto ops = ops_table().get(key(canvas));
    return ops && *ops ? **ops : std::vector<DrawOp> {};
}

void paint_ops(cairo_t* cr, const std::vector<DrawOp>& ops)
{
    cairo_save(cr);
    PaintState st;
    for (const DrawOp& op : ops) {
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
            break;
        paint_op(cr, st, op);
    }
    for (; st.depth > 0; --st.depth)
        cairo_restore(cr);
    cairo_restore(cr);
}

PangoFontDescription* canvas_font(const zub_spec::CanvasFont& font, double size)
{
    // A paint off the main thread brings its fonts resolved.
    if (const PangoFontDescription* resolved = offscreen_font(font, size))
        return pango_font_description_copy(resolved);
    PangoFontDescription* desc = pango_font_description_new();
    if (font.family && !font.family->empty()) {
        if (family_exists(*font.family))
            pango_font_description_set_family(desc, font.family->c_str());
        else
            ZUB_WARN(LOG_TARGET, "unknown font family {} — drawing canvas text in the system font",
                     zub_base::quoted_debug(*font.family));
    }
    pango_font_description_set_weight(desc, pango_weight(font.weight.value_or(zub_spec::FontWeight::Regular)));
    if (font.italic)
        pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    use_system_family(desc);
    double points = std::isfinite(size) ? std::max(size, 1.0) : 1.0;
    pango_font_description_set_absolute_size(desc, points * PANGO_SCALE);
    return desc;
}

zub_spec::TextMetrics measure_layout(PangoLayout* layout)
{
    PangoRectangle ink {}, logical {};
    pango_layout_get_extents(layout, &ink, &logical);
    auto pt = [](int units) { return static_cast<double>(units) / PANGO_SCALE; };
    zub_spec::TextMetrics m;
    m.ink = { pt(ink.x - logical.x), pt(ink.y - logical.y), pt(ink.width), pt(ink.height) };
    m.size = { pt(logical.width), pt(logical.height) };
    m.baseline = pt(pango_layout_get_baseline(layout) - logical.y);
    // Pango has no cap height of its own: the ink of a capital in the same font.
    auto cap = zub_base::adopt_object(pango_layout_copy(layout));
    pango_layout_set_text(cap.get(), "H", 1);
    PangoRectangle cap_ink {};
    pango_layout_get_extents(cap.get(), &cap_ink, nullptr);
    m.cap_height = pt(cap_ink.height);
    return m;
}

void hold_bitmap(zub_spec::BitmapId id, cairo_surface_t* surface)
{
    bitmaps().erase(id);
    if (surface)
        bitmaps().emplace(id, OwnedSurface(surface));
}

void drop_bitmap(zub_spec::BitmapId id)
{
    bitmaps().erase(id);
}

cairo_surface_t* held_bitmap(zub_spec::BitmapId id)
{
    auto found = bitmaps().find(id);
    return found == bitmaps().end() ? nullptr : found->second.get();
}

} // namespace zub_toolkit_gtk::detail

namespace zub_toolkit_gtk {

void Gtk::replay(const zub_spec::Handle& canvas, zub_spec::DisplayList ops, double, double)
{
    detail::canvas_replay(detail::widget_of(canvas), std::move(ops));
}

zub_spec::TextMetrics Gtk::measure_text(std::string_view text, const zub_spec::TextFont& font)
{
    // One context per thread: measuring is frequent and the font map's answers do not change.
    thread_local auto measuring
        = zub_base::adopt_object(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    auto layout = zub_base::adopt_object(pango_layout_new(measuring.get()));
    OwnedFontDescription desc(detail::font_description(font));
    detail::use_system_family(desc.get());
    pango_layout_set_font_description(layout.get(), desc.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    zub_spec::TextMetrics metrics = detail::measure_layout(layout.get());
    return metrics;
}

} // namespace zub_toolkit_gtk
