// A native list's row drags: a drag of a row, and a drop that reorders the
// list through its source.

#include "lists/list_parts.hpp"

#include <algorithm>
#include <string>

#include <zub_base/parse.hpp>
#include <zub_spec/props.hpp>

namespace zub_toolkit_gtk::lists::list_parts {

using namespace detail;
namespace ev = zub_spec::events;

namespace {

constexpr const char* ROW_DRAG_TYPE_NAME = "ZubListRowDrag";

// The list being dragged from, so that a drop can tell its own rows apart.
struct ActiveDrag {
    std::weak_ptr<ListState> list;
    std::size_t from = 0;
};
std::optional<ActiveDrag>& active_drag()
{
    static std::optional<ActiveDrag> drag;
    return drag;
}

GType row_drag_type()
{
    static gsize type = 0;
    return drag_type(type, ROW_DRAG_TYPE_NAME);
}
} // namespace

std::int64_t drop_target(const ListState& s, std::size_t from, std::size_t proposed)
{
    if (!s.source || !s.source->reorder_target)
        return -1;
    std::size_t n = row_count(s);
    if (from >= n)
        return -1;
    std::size_t p = std::min(proposed, n);
    if (from < p)
        --p;
    std::size_t last = n > 0 ? n - 1 : 0;
    std::int64_t t = s.source->reorder_target(from, std::min(p, last));
    if (t < 0)
        return -1;
    return std::min<std::int64_t>(t, static_cast<std::int64_t>(last));
}

// The gap a point of the list view falls into: before the row under it, or
// after it in its lower half; the end below the last row.
std::size_t proposed_row(const ListState& s, double x, double y)
{
    double in_cell = 0;
    GtkWidget* cell = cell_under(s.view, x, y, s.cells, &in_cell);
    if (!cell)
        return row_model_count(s.model);
    auto pos = position_of(s.cells.at(cell));
    if (!pos)
        return row_model_count(s.model);
    return in_cell * 2 < gtk_widget_get_height(cell) ? *pos : *pos + 1;
}

namespace {

// The dragged row of a drop from this same list; none for any other drop.
std::optional<std::size_t> dragged_row(const StatePtr& s, const GValue* value)
{
    auto& drag = active_drag();
    const char* text = dragged_text(value, row_drag_type());
    if (!drag || drag->list.lock() != s || !text)
        return std::nullopt;
    auto from = zub_base::parse::decimal<std::uint64_t>(text);
    if (!from || *from >= row_count(*s))
        return std::nullopt;
    return static_cast<std::size_t>(*from);
}

void show_drop_line(ListState& s, GtkWidget* row)
{
    if (s.drop_row == row)
        return;
    if (s.drop_row) {
        gtk_widget_remove_css_class(s.drop_row, "zub-drop-above");
        g_object_remove_weak_pointer(G_OBJECT(s.drop_row), reinterpret_cast<gpointer*>(&s.drop_row));
    }
    s.drop_row = row;
    if (row) {
        g_object_add_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&s.drop_row));
        gtk_widget_add_css_class(row, "zub-drop-above");
    }
}

void settle_drop(const StatePtr& s, void (*reload)(const StatePtr&))
{
    std::weak_ptr<ListState> weak = s;
    add_idle([weak, reload] {
        StatePtr s = weak.lock();
        if (!s || s->released)
            return;
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s->scroll));
        double value = gtk_adjustment_get_value(adj);
        reload(s);
        gtk_adjustment_set_value(adj, value);
    });
}

bool accept_drop(const StatePtr& s, std::size_t from, std::size_t proposed, void (*reload)(const StatePtr&))
{
    std::int64_t t = drop_target(*s, from, proposed);
    if (t < 0)
        return false;
    auto to = static_cast<std::size_t>(t);
    if (to == from)
        return true;
    zub_spec::ListSource source = *s->source;
    source.reorder_commit(from, to);
    if (s->released)
        return true;
    if (from < s->row_keys.size() && to < s->row_keys.size()) {
        std::uint64_t k = s->row_keys[from];
        s->row_keys.erase(s->row_keys.begin() + static_cast<std::ptrdiff_t>(from));
        s->row_keys.insert(s->row_keys.begin() + static_cast<std::ptrdiff_t>(to), k);
    }
    bool was = s->suppress;
    s->suppress = true;
    row_model_move(s->model, from, to);
    s->suppress = was;
    settle_drop(s, reload);
    return true;
}
} // namespace

void install_drop_target(const StatePtr& s, void (*reload)(const StatePtr&))
{
    GtkDropTarget* target = new_row_drop_target(row_drag_type());
    std::weak_ptr<ListState> weak = s;
    connect<GdkDragAction(GtkDropTarget*, double, double)>(
        s->view, target, "motion", [weak](GtkDropTarget* t, double x, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return GdkDragAction {};
            const GValue* value = gtk_drop_target_get_value(t);
            auto from = value ? dragged_row(s, value) : std::nullopt;
            if (!from || drop_target(*s, *from, proposed_row(*s, x, y)) < 0) {
                show_drop_line(*s, nullptr);
                return GdkDragAction {};
            }
            double in_cell = 0;
            GtkWidget* cell = cell_under(s->view, x, y, s->cells, &in_cell);
            show_drop_line(*s, cell ? row_of(cell) : nullptr);
            return GDK_ACTION_MOVE;
        });
    connect<void(GtkDropTarget*)>(s->view, target, "leave", [weak](GtkDropTarget*) {
        if (StatePtr s = weak.lock())
            show_drop_line(*s, nullptr);
    });
    connect<gboolean(GtkDropTarget*, const GValue*, double, double)>(
        s->view, target, "drop", [weak, reload](GtkDropTarget*, const GValue* value, double x, double y) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return gboolean { FALSE };
            show_drop_line(*s, nullptr);
            auto from = dragged_row(s, value);
            if (!from)
                return gboolean { FALSE };
            return gboolean { accept_drop(s, *from, proposed_row(*s, x, y), reload) };
        });
    gtk_widget_add_controller(s->view, GTK_EVENT_CONTROLLER(target));
}

void install_drag_source(const StatePtr& s, GtkWidget* cell)
{
    std::weak_ptr<ListState> weak = s;
    install_row_drag(
        cell, &row_drag_type,
        [weak, cell]() -> std::optional<std::uint64_t> {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source || !s->source->reorder_target)
                return std::nullopt;
            auto it = s->cells.find(cell);
            auto pos = it != s->cells.end() ? position_of(it->second) : std::nullopt;
            if (!pos || is_header(*s, *pos))
                return std::nullopt;
            active_drag() = ActiveDrag { weak, *pos };
            return *pos;
        },
        [] { active_drag().reset(); });
}

} // namespace zub_toolkit_gtk::lists::list_parts
