// A search field's suggestions in the header bar: a popover under the entry while the entry
// has focus and there is something to suggest. It has no autohide, so that it
// neither grabs the pointer (on X11 that eats the first click) nor takes the
// keyboard from the entry; the window's presses are watched before any widget
// sees them, which chooses a clicked row and puts the popover away on a press
// elsewhere. Down and Up move through the rows while typing stays in the entry.


#include "suggestion_popover.hpp"
#include "internal.hpp"

#include <memory>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

constexpr const char* SUGGEST_KEY = "zub-toolbar-suggest";
constexpr int SUGGEST_MAX_HEIGHT = 320;

struct Suggest {
    GtkWidget* entry = nullptr;
    GtkWidget* popover = nullptr; // a child of the entry
    GtkWidget* scroller = nullptr;
    GtkWidget* list = nullptr;
    GtkEventController* focus = nullptr;
    std::size_t count = 0;
    int pressed = -1; // the row a press on the popover went down on
    bool restoring = false; // putting the focus back after hiding
    bool dismissed = false; // Escape, a press elsewhere or a choice: away until the person types again
    GtkWidget* window = nullptr; // weak; where presses are watched
    GtkEventController* watch = nullptr;
    zub_base::GObjectRef<GdkFrameClock> clock; // while shown
    gulong layout = 0;
    graphene_rect_t placed {};
};

Suggest* suggest_of(GtkWidget* entry)
{
    return static_cast<Suggest*>(g_object_get_data(G_OBJECT(entry), SUGGEST_KEY));
}

void drop_suggest(gpointer data)
{
    zub_process::ffi_guard::contain([&] { delete static_cast<Suggest*>(data); });
}

void stop_following(Suggest& s)
{
    if (s.clock) {
        g_signal_handler_disconnect(s.clock.get(), s.layout);
        s.clock.reset();
        s.layout = 0;
    }
}

bool entry_bounds(Suggest& s, graphene_rect_t* out)
{
    GtkNative* native = gtk_widget_get_native(s.entry);
    return native && gtk_widget_compute_bounds(s.entry, GTK_WIDGET(native), out);
}

// As wide as the entry.
void fit_width(Suggest& s)
{
    gtk_widget_set_size_request(s.scroller, std::max(gtk_widget_get_width(s.entry), 1), -1);
}

// The entry does not place a popover child when the bar lays it out again,
// so the popover follows it from the frame clock's layout phase.
void follow(Suggest& s)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(s.entry);
    if (!clock || s.clock)
        return;
    s.clock = zub_base::GObjectRef<GdkFrameClock>::ref(clock);
    Suggest* sp = &s;
    s.layout = connect<void(GdkFrameClock*)>(nullptr, clock, "layout", [sp](GdkFrameClock*) {
        graphene_rect_t now;
        if (!gtk_widget_get_visible(sp->popover) || !entry_bounds(*sp, &now) || graphene_rect_equal(&now, &sp->placed))
            return;
        sp->placed = now;
        fit_width(*sp);
        gtk_popover_present(GTK_POPOVER(sp->popover));
    });
}

void sync_suggest(Suggest& s)
{
    if (!s.popover)
        return; // the entry is going
    bool focused = gtk_event_controller_focus_contains_focus(GTK_EVENT_CONTROLLER_FOCUS(s.focus));
    bool want = s.count > 0 && !s.dismissed && focused && gtk_widget_get_mapped(s.entry);
    if (want == gtk_widget_get_visible(s.popover))
        return;
    if (want) {
        fit_width(s);
        entry_bounds(s, &s.placed);
        gtk_popover_popup(GTK_POPOVER(s.popover));
        follow(s);
    } else {
        stop_following(s);
        gtk_list_box_unselect_all(GTK_LIST_BOX(s.list));
        // Unmapping the popover under the pointer moves the window's focus
        // away from the entry; it goes back at once, unseen by the focus watch.
        GtkRoot* root = gtk_widget_get_root(s.entry);
        GtkWidget* had = root ? gtk_root_get_focus(root) : nullptr;
        bool inside = had && gtk_widget_is_ancestor(had, s.entry);
        // Held through the popdown, which may drop the focus widget.
        auto held = zub_base::GObjectRef<GtkWidget>::ref(inside ? had : nullptr);
        s.restoring = true;
        gtk_popover_popdown(GTK_POPOVER(s.popover));
        if (inside && gtk_root_get_focus(root) != had && gtk_widget_get_mapped(had)) {
            if (GTK_IS_TEXT(had))
                gtk_text_grab_focus_without_selecting(GTK_TEXT(had));
            else
                gtk_widget_grab_focus(had);
        }
        s.restoring = false;
    }
}

void fill_suggest(Suggest& s, const std::vector<std::string>& texts)
{
    if (!s.popover)
        return;
    set_suggestion_rows(s.list, texts);
    s.count = texts.size();
    sync_suggest(s);
}

void select_suggestion(Suggest& s, GtkListBoxRow* row)
{
    gtk_list_box_select_row(GTK_LIST_BOX(s.list), row);
    // Keep the row in sight in a list longer than the popover.
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(row), s.list, &b))
        return;
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(s.scroller));
    double top = gtk_adjustment_get_value(adj);
    double page = gtk_adjustment_get_page_size(adj);
    double y = b.origin.y;
    double bottom = y + b.size.height;
    if (y < top)
        gtk_adjustment_set_value(adj, y);
    else if (bottom > top + page)
        gtk_adjustment_set_value(adj, bottom - page);
}

// Down, Up, Enter and Escape while the suggestions show; anything else is the entry's.
bool suggest_key(Suggest& s, guint keyval, SuggestionChosen& choose)
{
    if (!s.popover || !gtk_widget_get_visible(s.popover))
        return false;
    GtkListBox* list = GTK_LIST_BOX(s.list);
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(list);
    int at = selected ? gtk_list_box_row_get_index(selected) : -1;
    switch (keyval) {
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        if (GtkListBoxRow* next = gtk_list_box_get_row_at_index(list, at + 1))
            select_suggestion(s, next);
        return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        // From the first row back to the field alone.
        if (!selected)
            return false;
        if (at == 0)
            gtk_list_box_unselect_all(list);
        else
            select_suggestion(s, gtk_list_box_get_row_at_index(list, at - 1));
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        if (!selected)
            return false; // Enter on the field submits what it holds
        choose(suggestion_text(selected));
        return true;
    case GDK_KEY_Escape:
        s.dismissed = true;
        sync_suggest(s);
        return true;
    default: return false;
    }
}

GtkListBoxRow* row_at(Suggest& s, GdkEvent* event)
{
    double x = 0, y = 0, sx = 0, sy = 0;
    gdk_event_get_position(event, &x, &y);
    gtk_native_get_surface_transform(GTK_NATIVE(s.popover), &sx, &sy);
    GtkWidget* hit = gtk_widget_pick(s.popover, x - sx, y - sy, GTK_PICK_DEFAULT);
    GtkWidget* row = hit ? gtk_widget_get_ancestor(hit, GTK_TYPE_LIST_BOX_ROW) : nullptr;
    return row ? GTK_LIST_BOX_ROW(row) : nullptr;
}

// Every press and release in the window passes here first, the popover's
// included (it is a child of the entry). A row is chosen here from its press
// and release: on X11 GTK can hand a first press on the popover to the widget
// the pointer was over in the window before. A press anywhere else but the
// field puts the suggestions away.
gboolean watch_press(Suggest& s, GtkEventController* watch, GdkEvent* event, SuggestionChosen& choose)
{
    auto type = gdk_event_get_event_type(event);
    if ((type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE) || !s.popover || !gtk_widget_get_visible(s.popover))
        return FALSE;
    GtkWidget* window = gtk_event_controller_get_widget(watch);
    GdkSurface* surface = gdk_event_get_surface(event);
    if (surface == gtk_native_get_surface(GTK_NATIVE(s.popover))) {
        if (gdk_button_event_get_button(event) != GDK_BUTTON_PRIMARY)
            return TRUE;
        GtkListBoxRow* row = row_at(s, event);
        if (type == GDK_BUTTON_PRESS) {
            s.pressed = row ? gtk_list_box_row_get_index(row) : -1;
        } else if (row && gtk_list_box_row_get_index(row) == s.pressed) {
            s.pressed = -1;
            choose(suggestion_text(row));
        }
        return TRUE;
    }
    if (type == GDK_BUTTON_RELEASE)
        return FALSE;
    if (surface == gtk_native_get_surface(GTK_NATIVE(window))) {
        double x = 0, y = 0, sx = 0, sy = 0;
        gdk_event_get_position(event, &x, &y);
        gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
        GtkWidget* hit = gtk_widget_pick(window, x - sx, y - sy, GTK_PICK_DEFAULT);
        if (hit && (hit == s.entry || gtk_widget_is_ancestor(hit, s.entry)))
            return FALSE;
    }
    s.dismissed = true;
    sync_suggest(s);
    return FALSE;
}

void release_suggest(Suggest& s)
{
    stop_following(s);
    if (s.window && s.watch)
        gtk_widget_remove_controller(s.window, s.watch);
    s.watch = nullptr;
    if (s.window)
        g_object_remove_weak_pointer(G_OBJECT(s.window), reinterpret_cast<gpointer*>(&s.window));
    s.window = nullptr;
    if (s.popover && gtk_widget_get_parent(s.popover))
        gtk_widget_unparent(s.popover);
    s.popover = nullptr;
}

} // namespace

void attach_suggestions(GtkWidget* entry, GtkWindow* window, const std::vector<std::string>& texts,
                        SuggestionChosen choose)
{
    auto* s = new Suggest();
    s->entry = entry;
    g_object_set_data_full(G_OBJECT(entry), SUGGEST_KEY, s, &drop_suggest);
    auto shared = std::make_shared<SuggestionChosen>(std::move(choose));

    s->popover = gtk_popover_new();
    gtk_widget_set_name(s->popover, "zub-toolbar-suggestions");
    gtk_popover_set_autohide(GTK_POPOVER(s->popover), FALSE);
    gtk_popover_set_has_arrow(GTK_POPOVER(s->popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(s->popover), GTK_POS_BOTTOM);
    // Nothing in it takes the focus: typing stays in the entry.
    gtk_widget_set_can_focus(s->popover, FALSE);
    s->scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s->scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(s->scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(s->scroller), SUGGEST_MAX_HEIGHT);
    s->list = suggestion_list_new(entry, "zub-toolbar-suggestion-list",
                                  [shared](const std::string& text) { (*shared)(text); });
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(s->list), GTK_SELECTION_SINGLE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(s->scroller), s->list);
    gtk_popover_set_child(GTK_POPOVER(s->popover), s->scroller);
    gtk_widget_set_parent(s->popover, entry);

    s->focus = gtk_event_controller_focus_new();
    connect<void(GtkEventControllerFocus*, GParamSpec*)>(nullptr, s->focus, "notify::contains-focus",
                                                          [s](GtkEventControllerFocus* f, GParamSpec*) {
                                                              if (s->restoring)
                                                                  return;
                                                              if (gtk_event_controller_focus_contains_focus(f))
                                                                  s->dismissed = false;
                                                              sync_suggest(*s);
                                                          });
    gtk_widget_add_controller(entry, s->focus);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        nullptr, keys, "key-pressed", [s, shared](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) {
            return gboolean { suggest_key(*s, keyval, *shared) };
        });
    gtk_widget_add_controller(entry, keys);
    // What the person types brings back suggestions put away; what the model sets does not.
    connect<void(GtkEditable*)>(entry, "changed", [s](GtkEditable*) {
        s->dismissed = false;
        sync_suggest(*s);
    });
    connect<void(GtkWidget*)>(nullptr, entry, "unmap", [s](GtkWidget*) { sync_suggest(*s); });
    connect<void(GtkWidget*)>(nullptr, entry, "destroy", [s](GtkWidget*) { release_suggest(*s); });

    s->window = GTK_WIDGET(window);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&s->window));
    s->watch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(s->watch, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        nullptr, s->watch, "event", [s, shared](GtkEventControllerLegacy* c, GdkEvent* event) {
            return watch_press(*s, GTK_EVENT_CONTROLLER(c), event, *shared);
        });
    gtk_widget_add_controller(s->window, s->watch);
    fill_suggest(*s, texts);
}

void set_popover_suggestions(GtkWidget* entry, const std::vector<std::string>& texts)
{
    if (Suggest* s = suggest_of(entry))
        fill_suggest(*s, texts);
}

void put_suggestions_away(GtkWidget* entry)
{
    if (Suggest* s = suggest_of(entry)) {
        s->dismissed = true;
        sync_suggest(*s);
    }
}

} // namespace zub_toolkit_gtk::detail
