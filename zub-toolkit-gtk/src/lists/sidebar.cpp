// The navigation sidebar's widget: a GtkListBox in a scrolled window. Rows
// are rebuilt from the item lists on every Items patch; header rows can be
// neither selected nor dragged. A drop is only reported: the engine answers
// with new items.

#include "lists/sidebar.hpp"
#include "owned.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <zub_base/g_object.hpp>
#include <zub_spec/resource.hpp>
#include <zub_spec/symbol.hpp>

#include "lists/cells.hpp"
#include "lists/row_view.hpp"
#include "menus/context_menu.hpp"

namespace zub_toolkit_gtk::sidebar {

using namespace detail;
using lists::drag_type;
using lists::keep_state;
using lists::scroll_around;
using lists::state_on;
namespace props = zub_spec::props;
namespace ev = zub_spec::events;

namespace {

constexpr const char* MENU_KEY = "zub-nav-menu";
constexpr const char* ROW_KEY = "zub-nav-row";
constexpr double GLYPH_SIDE = 16; // the side of a symbolic icon's glyph
constexpr int ICON_BOX = 32; // the most an icon may take in a row
constexpr double ROW_HEIGHT = 32;

struct MenuState {
    NodeId node;
    GtkWidget* scroll = nullptr;
    GtkWidget* list = nullptr;
    props::NavMenuProps items;
    std::vector<double> fills; // by item
    std::vector<props::ItemProgress> progress;
    std::vector<NavRow> rows;
    std::vector<GtkWidget*> row_widgets;
    // The rows' widgets wait for the list to be shown: a hidden sidebar (the
    // tabs of a document window) would otherwise build a row per item for nothing.
    bool widgets_stale = false;
    bool regroup = false;
    bool suppress = false;
    bool released = false;
    Gtk::State* backend = nullptr;
};

using StatePtr = std::shared_ptr<MenuState>;

StatePtr state_of(GtkWidget* menu) { return state_on<MenuState>(menu, MENU_KEY); }

template <class T>
const T* at(const std::vector<T>& list, std::size_t i)
{
    return i < list.size() ? &list[i] : nullptr;
}

bool flag(const std::vector<bool>& flags, std::size_t i)
{
    return i < flags.size() && flags[i];
}

GType row_drag_type()
{
    static gsize type = 0;
    return drag_type(type, "ZubSidebarRowDrag");
}

std::weak_ptr<MenuState>& dragging_menu()
{
    static std::weak_ptr<MenuState> menu;
    return menu;
}

// ---- Icons

// The icon of a name: an image resource first, then a symbol or theme icon.
GdkPaintable* resolve_icon(const std::string& name)
{
    if (auto t = zub_base::adopt_object(texture_for(zub_spec::ImageSource::named(name)))) {
        // The application's vector glyphs are one-colour templates: they follow the theme's foreground.
        if (!name.starts_with('/') && zub_spec::resource::resolve_vector_svg(name))
            return template_paintable(t.get());
        return GDK_PAINTABLE(g_object_ref(t.get()));
    }
    if (auto symbol = zub_spec::symbol_from_name(name))
        return icon_paintable(zub_spec::Icon::symbol(*symbol), static_cast<int>(GLYPH_SIDE));
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    if (!gtk_icon_theme_has_icon(theme, name.c_str()))
        return nullptr;
    return GDK_PAINTABLE(gtk_icon_theme_lookup_icon(theme, name.c_str(), nullptr, static_cast<int>(GLYPH_SIDE), 1,
                                                    GTK_TEXT_DIR_NONE, GtkIconLookupFlags {}));
}

// The icon drawn into a 64 × 64 bitmap and measured there.
double measure_fill(GdkPaintable* icon)
{
    constexpr int SIDE = 64;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(icon, GDK_SNAPSHOT(snapshot), SIDE, SIDE);
    OwnedRenderNode node(gtk_snapshot_free_to_node(snapshot));
    if (!node)
        return 1.0;
    OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SIDE, SIDE));
    gsk_render_node_draw(node.get(), OwnedCairo(cairo_create(surface.get())).get());
    node.reset();
    cairo_surface_flush(surface.get());
    // Cairo keeps premultiplied ARGB in native order: alpha is the top byte.
    int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    std::vector<unsigned char> rgba(static_cast<std::size_t>(SIDE) * SIDE * 4);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
            rgba[(static_cast<std::size_t>(y) * SIDE + x) * 4 + 3] = static_cast<unsigned char>(px >> 24);
        }
    surface.reset();
    double w = gdk_paintable_get_intrinsic_width(icon);
    double h = gdk_paintable_get_intrinsic_height(icon);
    return icon_fill(rgba.data(), SIDE, SIDE, SIDE * 4, w > 0 ? w : GLYPH_SIDE, h > 0 ? h : GLYPH_SIDE);
}

// Measured once per name on this thread.
double fill_of(const std::string& name, GdkPaintable* icon)
{
    static std::map<std::string, double> fills;
    auto it = fills.find(name);
    if (it != fills.end())
        return it->second;
    double f = icon ? measure_fill(icon) : 1.0;
    fills.emplace(name, f);
    return f;
}

std::string css_color(zub_geometry::Color c)
{
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return "rgba(" + std::to_string(byte(c.r)) + "," + std::to_string(byte(c.g)) + "," + std::to_string(byte(c.b))
        + "," + std::to_string(std::clamp(c.a, 0.0, 1.0)) + ")";
}

GtkWidget* image_for(const std::string& name, std::optional<zub_geometry::Color> tint, int* side, double* fill)
{
    auto held = zub_base::adopt_object(resolve_icon(name));
    GdkPaintable* paintable = held.get();
    if (!paintable)
        return nullptr;
    double f = fill_of(name, paintable);
    if (fill)
        *fill = f;
    GtkWidget* image = gtk_image_new_from_paintable(paintable);
    int s = std::min(ICON_BOX, static_cast<int>(icon_side(GLYPH_SIDE, f)));
    gtk_image_set_pixel_size(GTK_IMAGE(image), s);
    if (side)
        *side = s;
    if (tint)
        set_css(image, "image { color: " + css_color(*tint) + "; }");
    return image;
}

// ---- Rows

struct RowParts {
    GtkWidget* icon = nullptr; // the overlay around the icon image
    GtkWidget* badge = nullptr;
};

RowParts& parts_of(GtkWidget* row)
{
    return *static_cast<RowParts*>(g_object_get_data(G_OBJECT(row), ROW_KEY));
}

void show_progress(const MenuState& s, GtkWidget* row, std::size_t item)
{
    GtkWidget* icon = parts_of(row).icon;
    if (!icon)
        return;
    auto it = std::find_if(s.progress.begin(), s.progress.end(), [&](const auto& p) { return p.item == item; });
    if (it == s.progress.end())
        progress_update(icon, ProgressKind::None, 0);
    else
        progress_update(icon, it->kind, it->value);
}

void fit_badge(GtkWidget* title, GtkWidget* badge)
{
    PangoContext* context = gtk_widget_get_pango_context(title);
    const PangoFontDescription* font = context ? pango_context_get_font_description(context) : nullptr;
    double title_points = font ? pango_font_description_get_size(font) / static_cast<double>(PANGO_SCALE) : 11;
    OwnedAttrList attrs(pango_attr_list_new());
    pango_attr_list_insert(attrs.get(),
                           pango_attr_size_new(static_cast<int>(badge_points(title_points) * PANGO_SCALE)));
    gtk_label_set_attributes(GTK_LABEL(badge), attrs.get());
}

GtkWidget* make_row(MenuState& s, const NavRow& r, const std::string& title)
{
    GtkWidget* row = gtk_list_box_row_new();
    auto* parts = new RowParts();
    g_object_set_data_full(G_OBJECT(row), ROW_KEY, parts, [](gpointer p) { delete static_cast<RowParts*>(p); });
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new(title.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    if (r.header) {
        gtk_widget_add_css_class(row, "zub-header");
        gtk_widget_add_css_class(label, "heading");
        gtk_widget_add_css_class(label, "dim-label");
        gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
        gtk_box_append(GTK_BOX(box), label);
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
        return row;
    }
    std::size_t i = r.item;
    const auto& p = s.items;
    if (auto* name = at(p.icons, i); name && *name) {
        auto tint = at(p.icon_tints, i) ? *at(p.icon_tints, i) : std::nullopt;
        double fill = 1;
        if (GtkWidget* image = image_for(**name, tint, nullptr, &fill)) {
            GtkWidget* overlay = gtk_overlay_new();
            gtk_overlay_set_child(GTK_OVERLAY(overlay), image);
            gtk_widget_set_valign(overlay, GTK_ALIGN_CENTER);
            parts->icon = overlay;
            gtk_box_append(GTK_BOX(box), overlay);
        }
        if (i < s.fills.size())
            s.fills[i] = fill;
    }
    gtk_box_append(GTK_BOX(box), label);
    if (auto* badge = at(p.badges, i); badge && *badge) {
        GtkWidget* b = gtk_label_new((*badge)->c_str());
        gtk_widget_add_css_class(b, "dim-label");
        gtk_widget_add_css_class(b, "zub-badge");
        gtk_label_set_xalign(GTK_LABEL(b), 1);
        fit_badge(label, b);
        parts->badge = b;
        gtk_box_append(GTK_BOX(box), b);
    }
    if (auto* name = at(p.accessories, i); name && *name) {
        auto tint = at(p.accessory_tints, i) ? *at(p.accessory_tints, i) : std::nullopt;
        if (GtkWidget* image = image_for(**name, tint, nullptr, nullptr))
            gtk_box_append(GTK_BOX(box), image);
    }
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
    show_progress(s, row, i);
    return row;
}

std::vector<std::string> row_titles(const MenuState& s)
{
    std::vector<std::string> out;
    for (const auto& r : s.rows) {
        if (r.header)
            out.push_back(s.items.sections[r.item].value_or(""));
        else
            out.push_back(r.item < s.items.labels.size() ? s.items.labels[r.item] : "");
    }
    return out;
}

std::optional<std::size_t> row_of_item(const MenuState& s, std::size_t item)
{
    for (std::size_t r = 0; r < s.rows.size(); ++r)
        if (!s.rows[r].header && s.rows[r].item == item)
            return r;
    return std::nullopt;
}

void select_item(MenuState& s, std::optional<std::uint64_t> item)
{
    bool was = s.suppress;
    s.suppress = true;
    auto row = item ? row_of_item(s, static_cast<std::size_t>(*item)) : std::nullopt;
    if (row && *row < s.row_widgets.size())
        gtk_list_box_select_row(GTK_LIST_BOX(s.list), GTK_LIST_BOX_ROW(s.row_widgets[*row]));
    else
        gtk_list_box_unselect_all(GTK_LIST_BOX(s.list));
    s.suppress = was;
}

void install_drag(const StatePtr& s, GtkWidget* row, std::size_t row_index)
{
    std::weak_ptr<MenuState> weak = s;
    lists::install_row_drag(
        row, &row_drag_type,
        [weak, row_index]() -> std::optional<std::uint64_t> {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return std::nullopt;
            dragging_menu() = weak;
            return row_index;
        },
        [] { dragging_menu().reset(); });
}

// Removes the rows' widgets; the list reports no selection meanwhile.
void clear_widgets(MenuState& s)
{
    bool was = s.suppress;
    s.suppress = true;
    for (GtkWidget* old : s.row_widgets)
        gtk_list_box_remove(GTK_LIST_BOX(s.list), old);
    s.row_widgets.clear();
    s.suppress = was;
}

void build_widgets(const StatePtr& s)
{
    s->widgets_stale = false;
    clear_widgets(*s);
    bool was = s->suppress;
    s->suppress = true;
    std::vector<std::string> titles = row_titles(*s);
    for (std::size_t r = 0; r < s->rows.size(); ++r) {
        GtkWidget* row = make_row(*s, s->rows[r], titles[r]);
        s->row_widgets.push_back(row);
        gtk_list_box_append(GTK_LIST_BOX(s->list), row);
        // Fixed rows and headers have no drag source, so they cannot be dragged.
        if (!s->rows[r].header && flag(s->items.movable, s->rows[r].item))
            install_drag(s, row, r);
    }
    select_item(*s, s->items.selected);
    s->suppress = was;
}

// The rows of the items; their widgets now if the list shows, else once it does.
void rebuild(const StatePtr& s)
{
    s->rows = build_rows(s->items.labels.size(), s->items.sections);
    s->fills.assign(s->items.labels.size(), 1.0);
    if (gtk_widget_get_mapped(s->scroll)) {
        build_widgets(s);
        return;
    }
    clear_widgets(*s);
    s->widgets_stale = true;
}

void ensure_widgets(const StatePtr& s)
{
    if (s->widgets_stale && !s->released)
        build_widgets(s);
}

// Rebuilds the rows of the listed items only; the selection stays.
void reload_items(const StatePtr& s, const std::vector<std::size_t>& items)
{
    std::vector<std::string> titles = row_titles(*s);
    for (std::size_t item : items) {
        auto r = row_of_item(*s, item);
        if (!r || *r >= s->row_widgets.size())
            continue;
        GtkWidget* old = s->row_widgets[*r];
        bool selected = gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(old));
        GtkWidget* row = make_row(*s, s->rows[*r], titles[*r]);
        gtk_list_box_insert(GTK_LIST_BOX(s->list), row, static_cast<int>(*r));
        gtk_list_box_remove(GTK_LIST_BOX(s->list), old);
        s->row_widgets[*r] = row;
        if (flag(s->items.movable, item))
            install_drag(s, row, *r);
        if (selected)
            gtk_list_box_select_row(GTK_LIST_BOX(s->list), GTK_LIST_BOX_ROW(row));
    }
}

// Where the pointer is: onto a header row, or the gap before or after the
// row under it; below the rows, the end.
DropPoint drop_point(const MenuState& s, double y)
{
    DropPoint out;
    GtkListBoxRow* row = gtk_list_box_get_row_at_y(GTK_LIST_BOX(s.list), static_cast<int>(y));
    if (!row) {
        out.index = static_cast<std::int64_t>(s.rows.size());
        return out;
    }
    int index = gtk_list_box_row_get_index(row);
    if (index >= 0 && static_cast<std::size_t>(index) < s.rows.size() && s.rows[index].header) {
        out.item_row = index;
        return out;
    }
    graphene_point_t in = GRAPHENE_POINT_INIT(0, static_cast<float>(y));
    graphene_point_t local;
    double half = gtk_widget_get_height(GTK_WIDGET(row)) / 2.0;
    bool lower = gtk_widget_compute_point(s.list, GTK_WIDGET(row), &in, &local) && local.y >= half;
    out.index = index + (lower ? 1 : 0);
    return out;
}

std::optional<std::size_t> drag_from(const StatePtr& s, const GValue* value)
{
    const char* text = lists::dragged_text(value, row_drag_type());
    if (dragging_menu().lock() != s || !text)
        return std::nullopt;
    return dragged_row(text);
}

SidebarDrop evaluate(const MenuState& s, std::size_t from, double y)
{
    DragRules rules { s.rows, s.items.movable, s.items.sorted, s.regroup };
    return nav_drop(rules, from, drop_point(s, y));
}

void show_drop_line(MenuState& s, std::optional<std::size_t> t)
{
    for (std::size_t r = 0; r < s.row_widgets.size(); ++r) {
        if (t && *t == r)
            gtk_widget_add_css_class(s.row_widgets[r], "zub-drop-above");
        else
            gtk_widget_remove_css_class(s.row_widgets[r], "zub-drop-above");
    }
}

void install_drop(const StatePtr& s)
{
    GtkDropTarget* target = lists::new_row_drop_target(row_drag_type());
    std::weak_ptr<MenuState> weak = s;
    connect<GdkDragAction(GtkDropTarget*, double, double)>(
        s->list, target, "motion", [weak](GtkDropTarget* t, double, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return GdkDragAction {};
            auto from = drag_from(s, gtk_drop_target_get_value(t));
            SidebarDrop d = from ? evaluate(*s, *from, y) : SidebarDrop {};
            if (d.kind == SidebarDrop::Kind::Refuse) {
                show_drop_line(*s, std::nullopt);
                return GdkDragAction {};
            }
            // The line shows where the row lands, also when the drop was retargeted.
            show_drop_line(*s, d.t);
            return GDK_ACTION_MOVE;
        });
    connect<void(GtkDropTarget*)>(s->list, target, "leave", [weak](GtkDropTarget*) {
        if (StatePtr s = weak.lock())
            show_drop_line(*s, std::nullopt);
    });
    connect<gboolean(GtkDropTarget*, const GValue*, double, double)>(
        s->list, target, "drop", [weak](GtkDropTarget*, const GValue* value, double, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return gboolean { FALSE };
            show_drop_line(*s, std::nullopt);
            auto from = drag_from(s, value);
            if (!from)
                return gboolean { FALSE };
            SidebarDrop d = evaluate(*s, *from, y);
            switch (d.kind) {
            case SidebarDrop::Kind::Refuse: return gboolean { FALSE };
            case SidebarDrop::Kind::NoMove: return gboolean { TRUE };
            case SidebarDrop::Kind::Reorder: emit(s->node, ev::RowMoved { d.moved, d.at }); return gboolean { TRUE };
            case SidebarDrop::Kind::Regroup:
                emit(s->node, ev::RowRegrouped { d.before, d.moved, d.section });
                return gboolean { TRUE };
            }
            return gboolean { FALSE };
        });
    gtk_widget_add_controller(s->list, GTK_EVENT_CONTROLLER(target));
}

void install_menus(const StatePtr& s)
{
    std::weak_ptr<MenuState> weak = s;
    lists::install_row_menus(
        s->list,
        [weak]() -> Gtk::State* {
            StatePtr s = weak.lock();
            return s && !s->released ? s->backend : nullptr;
        },
        [weak](double, double y) -> std::optional<std::pair<GtkWidget*, std::vector<zub_spec::MenuItem>>> {
            StatePtr s = weak.lock();
            if (!s)
                return std::nullopt;
            GtkListBoxRow* row = gtk_list_box_get_row_at_y(GTK_LIST_BOX(s->list), static_cast<int>(y));
            int index = row ? gtk_list_box_row_get_index(row) : -1;
            if (index < 0 || static_cast<std::size_t>(index) >= s->rows.size() || s->rows[index].header)
                return std::nullopt;
            const auto* items = at(s->items.menus, s->rows[index].item);
            if (!items)
                return std::nullopt;
            return std::pair { GTK_WIDGET(row), *items };
        });
}

} // namespace

GtkWidget* make_nav_menu(const std::any& record, zub_spec::NodeId node, Gtk::State* backend)
{
    lists::install_list_css();
    auto s = std::make_shared<MenuState>();
    s->node = node;
    s->backend = backend;
    if (auto* p = std::any_cast<props::NavMenuProps>(&record))
        s->items = *p;
    s->regroup = s->items.regroup;
    s->list = gtk_list_box_new();
    gtk_widget_add_css_class(s->list, "zub-sidebar");
    gtk_widget_add_css_class(s->list, "navigation-sidebar");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(s->list), GTK_SELECTION_SINGLE);
    s->scroll = scroll_around(s->list);
    rebuild(s);

    std::weak_ptr<MenuState> weak = s;
    connect<void(GtkListBox*, GtkListBoxRow*)>(s->scroll, s->list, "row-selected", [weak](GtkListBox*, GtkListBoxRow* row) {
        StatePtr s = weak.lock();
        if (!s || s->released || s->suppress || !row)
            return;
        int index = gtk_list_box_row_get_index(row);
        if (index >= 0 && static_cast<std::size_t>(index) < s->rows.size() && !s->rows[index].header)
            emit(s->node, ev::Selected { s->rows[index].item });
    });
    connect<void(GtkWidget*)>(s->scroll, s->scroll, "map", [weak](GtkWidget*) {
        if (StatePtr s = weak.lock())
            ensure_widgets(s);
    });
    install_drop(s);
    install_menus(s);
    keep_state(s->scroll, MENU_KEY, s);
    return s->scroll;
}

void nav_menu_update(GtkWidget* menu, const std::any& patch)
{
    StatePtr s = state_of(menu);
    auto* p = std::any_cast<props::NavMenuPatch>(&patch);
    if (!s || s->released || !p)
        return;
    using P = props::NavMenuPatch;
    if (auto* items = std::get_if<P::Items>(&p->value)) {
        bool regroup = s->regroup; // the drag mode stays as realised
        s->items = items->items;
        s->items.regroup = regroup;
        s->progress.clear();
        bool was = s->suppress;
        s->suppress = true;
        if (items->reload) {
            s->rows = build_rows(s->items.labels.size(), s->items.sections);
            s->fills.resize(s->items.labels.size(), 1.0);
            reload_items(s, *items->reload);
        } else {
            rebuild(s);
        }
        s->suppress = was;
    } else if (auto* progress = std::get_if<P::Progress>(&p->value)) {
        std::vector<props::ItemProgress> old = std::move(s->progress);
        s->progress = progress->items;
        auto find = [](const std::vector<props::ItemProgress>& list, std::size_t item) {
            auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.item == item; });
            return it == list.end() ? std::optional<props::ItemProgress> {} : std::optional(*it);
        };
        auto same = [](const props::ItemProgress& a, const props::ItemProgress& b) {
            return a.kind == b.kind && (a.kind != props::ItemProgress::Kind::Fraction || a.value == b.value);
        };
        for (std::size_t r = 0; r < s->rows.size() && r < s->row_widgets.size(); ++r) {
            if (s->rows[r].header)
                continue;
            std::size_t item = s->rows[r].item;
            auto before = find(old, item);
            auto now = find(s->progress, item);
            if ((!before && !now) || (before && now && same(*before, *now)))
                continue; // the ring is not touched
            if (GtkWidget* icon = parts_of(s->row_widgets[r]).icon)
                progress_update(icon, now ? now->kind : ProgressKind::None, now ? now->value : 0);
        }
    } else if (auto* select = std::get_if<P::Select>(&p->value)) {
        s->items.selected = select->index;
        select_item(*s, select->index);
    }
}

std::size_t nav_menu_items(GtkWidget* menu)
{
    StatePtr s = state_of(menu);
    return s ? s->items.labels.size() : 0;
}

SidebarView sidebar_view(GtkWidget* menu)
{
    SidebarView out;
    StatePtr s = state_of(menu);
    if (!s)
        return out;
    ensure_widgets(s);
    out.list = s->list;
    out.rows = s->rows;
    out.titles = row_titles(*s);
    if (GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(s->list)))
        out.selected_row = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
    return out;
}

GtkWidget* sidebar_row(GtkWidget* menu, std::size_t row)
{
    StatePtr s = state_of(menu);
    if (!s)
        return nullptr;
    ensure_widgets(s);
    return row < s->row_widgets.size() ? s->row_widgets[row] : nullptr;
}

GtkWidget* sidebar_icon(GtkWidget* menu, std::size_t row)
{
    GtkWidget* r = sidebar_row(menu, row);
    return r ? parts_of(r).icon : nullptr;
}

GtkWidget* sidebar_badge(GtkWidget* menu, std::size_t row)
{
    GtkWidget* r = sidebar_row(menu, row);
    return r ? parts_of(r).badge : nullptr;
}

} // namespace zub_toolkit_gtk::sidebar
