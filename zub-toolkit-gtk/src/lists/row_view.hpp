#pragma once

// The row machinery that the flat list, the outline and the sidebar share:
// the state each keeps on its outer widget (found from the widget, marked
// released when the node goes), the selection model over its rows, the
// scrolled window around its row view, the drag of a row being moved, the
// rows a selection holds, the cells that wait for the engine, and the
// factory that makes, binds and recycles the row widgets. A fix to any of
// these is made here once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "lists/cells.hpp"
#include "menus/context_menu.hpp"
#include "owned.hpp"

namespace zub_toolkit_gtk::lists {

// Every state of one kind, keyed by its outer widget; a released node's
// state is marked released, so that jobs posted with it do nothing. The table
// does not keep a state: one whose node was never released (a list still on
// screen when the toolkit goes) goes with its widget, and its rows with it.
template <class State>
detail::SideTable<std::weak_ptr<State>>& live_states()
{
    thread_local detail::SideTable<std::weak_ptr<State>> table
        = detail::SideTable<std::weak_ptr<State>>::with_teardown([](std::weak_ptr<State> weak) {
              if (std::shared_ptr<State> s = weak.lock())
                  s->released = true;
          });
    return table;
}

// Keeps the state on the widget under the name for as long as the widget
// lives, and names it in the live table until the node is released.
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
    OwnedBitset set(gtk_selection_model_get_selection(selection));
    GtkBitsetIter iter;
    guint value = 0;
    for (bool ok = gtk_bitset_iter_init_first(&iter, set.get(), &value); ok; ok = gtk_bitset_iter_next(&iter, &value))
        out.push_back(value);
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

// A drag source on the widget that moves a row: its drag carries, in the drag
// type, the decimal text of the number `pick` answers when the drag starts
// (a row position or a token), and a drag `pick` answers none for does not
// start. `ended` runs when the drag ends, dropped or not.
template <class Pick>
void install_row_drag(GtkWidget* widget, GType (*type)(), Pick pick, void (*ended)())
{
    GtkDragSource* drag = gtk_drag_source_new();
    gtk_drag_source_set_actions(drag, GDK_ACTION_MOVE);
    detail::connect<GdkContentProvider*(GtkDragSource*, double, double)>(
        widget, drag, "prepare", [type, pick](GtkDragSource*, double, double) -> GdkContentProvider* {
            std::optional<std::uint64_t> number = pick();
            if (!number)
                return nullptr;
            std::string text = std::to_string(*number);
            GValue value = G_VALUE_INIT;
            g_value_init(&value, type());
            g_value_set_boxed(&value, text.c_str());
            GdkContentProvider* provider = gdk_content_provider_new_for_value(&value);
            g_value_unset(&value);
            return provider;
        });
    detail::connect<void(GtkDragSource*, GdkDrag*, gboolean)>(widget, drag, "drag-end",
                                                       [ended](GtkDragSource*, GdkDrag*, gboolean) { ended(); });
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
}

// The drop target for rows dragged in the type. The dragged row is read while
// the pointer moves, to show or refuse the drop.
inline GtkDropTarget* new_row_drop_target(GType type)
{
    GtkDropTarget* target = gtk_drop_target_new(type, GDK_ACTION_MOVE);
    gtk_drop_target_set_preload(target, TRUE);
    return target;
}

// The text a drag of the type carries; none for a value of another type.
inline const char* dragged_text(const GValue* value, GType type)
{
    if (!value || !G_VALUE_HOLDS(value, type))
        return nullptr;
    return static_cast<const char*>(g_value_get_boxed(value));
}

// A right click on the view shows the menu of the row under it, and leaves
// the selection as it is. `backend` answers the backend that shows menus, or
// null while the view shows none; `menu_at` answers, for a point of the view,
// the widget to show the menu at and its items (none, or no items: nothing).
template <class Backend, class MenuAt>
void install_row_menus(GtkWidget* view, Backend backend, MenuAt menu_at)
{
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    detail::connect<void(GtkGestureClick*, int, double, double)>(
        view, click, "pressed", [view, backend, menu_at](GtkGestureClick* g, int, double x, double y) {
            Gtk::State* shown_by = backend();
            if (!shown_by)
                return;
            gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
            std::optional<std::pair<GtkWidget*, std::vector<zub_spec::MenuItem>>> menu = menu_at(x, y);
            if (!menu || menu->second.empty())
                return;
            graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
            graphene_point_t at;
            if (gtk_widget_compute_point(view, menu->first, &in, &at))
                menus::popup_at(*shown_by, menu->first, at.x, at.y, menu->second, true);
        });
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(click));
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

// ---- Row widgets

// The container cell GTK shows a row in, in which the engine builds the
// row's content: it fills the row's width and takes pointer input.
inline GtkWidget* new_row_cell()
{
    GtkWidget* cell = detail::flipped_new();
    gtk_widget_set_hexpand(cell, TRUE);
    detail::attach_container_input(cell);
    return cell;
}

// The factory of a row view. Each of GTK's signals finds the state and the
// item's cell in `cells`, and hands them to `Rows`, the kind's side:
//   GtkWidget* wrap(GtkWidget* cell, Cell&)   the item's child around a new cell
//   GtkWidget* cell_in(GtkWidget* child)      the cell inside the item's child
//   void set_up(const StatePtr&, GtkWidget* cell)                   a new cell
//   void bind(const StatePtr&, GtkListItem*, GtkWidget* cell, Cell&)  GTK shows a row in it
//   void unbind(GtkWidget* child, Cell&)      GTK no longer shows one
//   bool showing(const Cell&)                 GTK shows a row in it again
//   void forget(Cell&)                        its content is about to be recycled
//   void torn_down(const StatePtr&, const Handle&)  GTK destroyed it
// A cell GTK binds again at once keeps its content; only one left aside
// until the next turn gives its content back to the engine.
template <class Rows, class State>
GtkListItemFactory* row_factory(const std::shared_ptr<State>& s)
{
    using Cell = typename decltype(State::cells)::mapped_type;
    using StatePtr = std::shared_ptr<State>;
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    std::weak_ptr<State> weak = s;
    detail::connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        nullptr, factory, "setup", [weak](GtkSignalListItemFactory*, GtkListItem* item) {
            StatePtr s = weak.lock();
            if (!s)
                return;
            GtkWidget* cell = new_row_cell();
            Cell c;
            c.handle = detail::wrap(cell);
            c.item = item;
            gtk_list_item_set_child(item, Rows::wrap(cell, c));
            s->cells.emplace(cell, std::move(c));
            Rows::set_up(s, cell);
        });
    detail::connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        nullptr, factory, "bind", [weak](GtkSignalListItemFactory*, GtkListItem* item) {
            StatePtr s = weak.lock();
            GtkWidget* child = gtk_list_item_get_child(item);
            if (!s || s->released || !child)
                return;
            GtkWidget* cell = Rows::cell_in(child);
            auto it = s->cells.find(cell);
            if (it != s->cells.end())
                Rows::bind(s, item, cell, it->second);
        });
    detail::connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        nullptr, factory, "unbind", [weak](GtkSignalListItemFactory*, GtkListItem* item) {
            StatePtr s = weak.lock();
            GtkWidget* child = gtk_list_item_get_child(item);
            if (!s || !child)
                return;
            GtkWidget* cell = Rows::cell_in(child);
            auto it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            Rows::unbind(child, it->second);
            std::weak_ptr<State> later = s;
            detail::add_idle([later, cell] {
                StatePtr s = later.lock();
                if (!s || s->released || !s->source)
                    return;
                auto it = s->cells.find(cell);
                if (it == s->cells.end() || Rows::showing(it->second))
                    return;
                it->second.content = false;
                Rows::forget(it->second);
                auto source = *s->source;
                source.recycle(it->second.handle);
            });
        });
    detail::connect<void(GtkSignalListItemFactory*, GtkListItem*)>(
        nullptr, factory, "teardown", [weak](GtkSignalListItemFactory*, GtkListItem* item) {
            StatePtr s = weak.lock();
            GtkWidget* child = gtk_list_item_get_child(item);
            if (!s || !child)
                return;
            auto it = s->cells.find(Rows::cell_in(child));
            if (it == s->cells.end())
                return;
            detail::Handle handle = it->second.handle;
            s->cells.erase(it);
            Rows::torn_down(s, handle);
        });
    return factory;
}

} // namespace zub_toolkit_gtk::lists
