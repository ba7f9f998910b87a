#pragma once

// The row machinery that the flat list, the outline and the sidebar share:
// the state each keeps on its outer widget (found from the widget, marked
// released when the node goes), the selection model over its rows, the
// scrolled window around its row view, the drag type of a row being moved,
// the rows a selection holds, and the cells that wait for the engine. A fix
// to any of these is made here once.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "lists/cells.hpp"

namespace zub_toolkit_gtk::lists {

// Every state of one kind, keyed by its outer widget; a released node's
// state is marked released, so that jobs posted with it do nothing.
template <class State>
detail::SideTable<std::shared_ptr<State>>& live_states()
{
    static detail::SideTable<std::shared_ptr<State>> table
        = detail::SideTable<std::shared_ptr<State>>::with_teardown([](std::shared_ptr<State> s) { s->released = true; });
    return table;
}

// Keeps the state on the widget under the name for as long as the widget
// lives, and in the live table until the node is released.
template <class State>
void keep_state(GtkWidget* widget, const char* name, const std::shared_ptr<State>& s)
{
    live_states<State>().insert(detail::key(widget), s);
    g_object_set_data_full(G_OBJECT(widget), name, new std::shared_ptr<State>(s),
                           [](gpointer p) { delete static_cast<std::shared_ptr<State>*>(p); });
}

// The state kept on the widget under the name; none for another widget.
template <class State>
std::shared_ptr<State> state_on(GtkWidget* widget, const char* name)
{
    if (!widget)
        return nullptr;
    auto* holder = static_cast<std::shared_ptr<State>*>(g_object_get_data(G_OBJECT(widget), name));
    return holder ? *holder : nullptr;
}

enum class RowSelection : std::uint8_t { None, Single, Multiple };

// The selection over the model, which it takes. A single selection never
// selects a row by itself and can be emptied.
inline GtkSelectionModel* new_row_selection(GListModel* model, RowSelection kind)
{
    switch (kind) {
    case RowSelection::None: return GTK_SELECTION_MODEL(gtk_no_selection_new(model));
    case RowSelection::Multiple: return GTK_SELECTION_MODEL(gtk_multi_selection_new(model));
    case RowSelection::Single: break;
    }
    GtkSingleSelection* single = gtk_single_selection_new(model);
    gtk_single_selection_set_autoselect(single, FALSE);
    gtk_single_selection_set_can_unselect(single, TRUE);
    return GTK_SELECTION_MODEL(single);
}

// The positions the selection holds, in order.
inline std::vector<guint> selected_positions(GtkSelectionModel* selection)
{
    std::vector<guint> out;
    GtkBitset* set = gtk_selection_model_get_selection(selection);
    GtkBitsetIter iter;
    guint value = 0;
    for (bool ok = gtk_bitset_iter_init_first(&iter, set, &value); ok; ok = gtk_bitset_iter_next(&iter, &value))
        out.push_back(value);
    gtk_bitset_unref(set);
    return out;
}

// A scrolled window around the row view that scrolls only vertically.
inline GtkWidget* scroll_around(GtkWidget* view)
{
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), view);
    return scroll;
}

// The boxed string type, registered once under the name, that carries a
// dragged row's text; `once` is the caller's own registration flag.
inline GType drag_type(gsize& once, const char* name)
{
    if (g_once_init_enter(&once)) {
        GType t = g_boxed_type_register_static(g_intern_static_string(name),
                                               reinterpret_cast<GBoxedCopyFunc>(&g_strdup),
                                               reinterpret_cast<GBoxedFreeFunc>(&g_free));
        g_once_init_leave(&once, t);
    }
    return once;
}

// Runs the job once before GTK paints the next frame, so that waiting cells
// never show empty; the job gets the state only while it is alive and not
// released. A job already posted for the state takes this one's place.
template <class State>
void post_pending_job(const std::shared_ptr<State>& s, void (*job)(const std::shared_ptr<State>&))
{
    if (s->pending_posted)
        return;
    s->pending_posted = true;
    detail::add_idle_before_paint([weak = std::weak_ptr<State>(s), job] {
        std::shared_ptr<State> s = weak.lock();
        if (!s || s->released)
            return;
        s->pending_posted = false;
        job(s);
    });
}

// True when the engine can build the cell's row now. Otherwise the cell is
// hidden with no content, and `post` asks again on the next turn once the
// view has a source.
template <class State, class Cell>
bool engine_can_bind(const std::shared_ptr<State>& s, GtkWidget* cell, Cell& c,
                     void (*post)(const std::shared_ptr<State>&))
{
    if (s->source && !engine_busy())
        return true;
    c.content = false;
    gtk_widget_set_opacity(cell, 0);
    if (s->source)
        post(s);
    return false;
}

} // namespace zub_toolkit_gtk::lists
