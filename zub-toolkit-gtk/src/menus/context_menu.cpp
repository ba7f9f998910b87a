#include "menus/context_menu.hpp"
#include "../canvas.hpp"

#include <memory>

#include "menus.hpp"

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace menus {

namespace {

constexpr const char* GESTURE_KEY = "zub-context-gesture";

// Per thread, as the other side tables: what is left of them at the end goes
// with the thread's own state, not after it at the process's exit.
SideTable<std::vector<zub_spec::MenuItem>>& fixed_menus()
{
    thread_local auto table = SideTable<std::vector<zub_spec::MenuItem>>::build();
    return table;
}

SideTable<zub_spec::MenuBuilder>& menu_functions()
{
    thread_local auto table = SideTable<zub_spec::MenuBuilder>::build();
    return table;
}

GtkWidget*& shown()
{
    static GtkWidget* popover = nullptr;
    return popover;
}

// One secondary-click gesture per view. The innermost view with a menu
// answers first: it claims the click, so no ancestor shows its own. A
// per-point function that answers nothing still ends the search there.
void ensure_gesture(Gtk::State& state, GtkWidget* view)
{
    if (g_object_get_data(G_OBJECT(view), GESTURE_KEY))
        return;
    g_object_set_data(G_OBJECT(view), GESTURE_KEY, GINT_TO_POINTER(1));
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    Gtk::State* st = &state;
    NativeHandle h = key(view);
    connect<void(GtkGestureClick*, int, double, double)>(
        view, click, "pressed", [st, view, h](GtkGestureClick* g, int, double x, double y) {
            // A selectable label keeps the text's own menu.
            if (GTK_IS_LABEL(view) && gtk_label_get_selectable(GTK_LABEL(view)))
                return;
            std::vector<zub_spec::MenuItem> items;
            if (auto fn = menu_functions().get(h)) {
                items = (*fn)(zub_geometry::Point { x, y });
            } else if (auto fixed = fixed_menus().get(h)) {
                items = std::move(*fixed);
            } else {
                return; // an ancestor's menu may answer
            }
            gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
            if (!items.empty())
                popup_at(*st, view, x, y, items, true);
        });
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(click));
}

} // namespace

void set_fixed(Gtk::State& state, GtkWidget* view, std::vector<zub_spec::MenuItem> items)
{
    if (items.empty()) {
        fixed_menus().remove(key(view));
        return;
    }
    fixed_menus().insert(key(view), std::move(items));
    ensure_gesture(state, view);
}

void set_function(Gtk::State& state, GtkWidget* view, zub_spec::MenuBuilder builder)
{
    if (!builder) {
        menu_functions().remove(key(view));
        return;
    }
    menu_functions().insert(key(view), std::move(builder));
    ensure_gesture(state, view);
}

namespace {

void show_menu(Gtk::State& state, GtkWidget* parent, double x, double y, const std::vector<zub_spec::MenuItem>& items);

// A menu opened while the button that asked for it is still down waits for
// its release: on X11 the button's implicit grab would break the menu's.
struct Waiting {
    Gtk::State* state = nullptr;
    zub_base::GObjectRef<GtkWidget> parent;
    zub_base::GObjectRef<GtkWidget> root;
    GtkEventController* watch = nullptr;
    double x = 0;
    double y = 0;
    std::vector<zub_spec::MenuItem> items;
    bool done = false;
};

void open_waiting(const std::shared_ptr<Waiting>& w)
{
    if (w->done)
        return;
    w->done = true;
    if (w->watch && w->root)
        gtk_widget_remove_controller(w->root.get(), w->watch);
    w->watch = nullptr;
    GtkWidget* parent = w->parent.get();
    if (gtk_widget_get_root(parent) && gtk_widget_get_mapped(parent))
        show_menu(*w->state, parent, w->x, w->y, w->items);
    // The menu holds what it needs; the widgets are not kept for a later release.
    w->parent.reset();
    w->root.reset();
}

} // namespace

void popup_at(Gtk::State& state, GtkWidget* parent, double x, double y, const std::vector<zub_spec::MenuItem>& items,
              bool on_press)
{
    auto* root = GTK_WIDGET(gtk_widget_get_root(parent));
    if (!root || !on_press) {
        show_menu(state, parent, x, y, items);
        return;
    }
    auto w = std::make_shared<Waiting>();
    w->state = &state;
    w->parent = zub_base::GObjectRef<GtkWidget>::ref(parent);
    w->root = zub_base::GObjectRef<GtkWidget>::ref(root);
    w->x = x;
    w->y = y;
    w->items = items;
    w->watch = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(w->watch, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        nullptr, w->watch, "event", [w](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
            if (gdk_event_get_event_type(event) == GDK_BUTTON_RELEASE)
                add_idle([w] { open_waiting(w); });
            return FALSE;
        });
    gtk_widget_add_controller(root, w->watch);
    // A release that never comes here still opens the menu.
    add_timeout(1'000, [w] { open_waiting(w); });
}

namespace {

void show_menu(Gtk::State& state, GtkWidget* parent, double x, double y, const std::vector<zub_spec::MenuItem>& items)
{
    if (GtkWidget* old = shown())
        gtk_popover_popdown(GTK_POPOVER(old));
    auto model = zub_base::adopt_object(build_menu(state, items));
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
    gtk_widget_set_parent(popover, parent);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_widget_set_halign(popover, GTK_ALIGN_START);
    GdkRectangle at { static_cast<int>(x), static_cast<int>(y), 1, 1 };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    // The menu's clicks end at the menu: the view's own gestures, further up
    // the widget tree, would claim them and cancel the entry's.
    GtkEventController* stop = gtk_event_controller_legacy_new();
    connect<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        nullptr, stop, "event", [](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
            switch (gdk_event_get_event_type(event)) {
            case GDK_BUTTON_PRESS:
            case GDK_BUTTON_RELEASE:
            case GDK_TOUCH_BEGIN:
            case GDK_TOUCH_UPDATE:
            case GDK_TOUCH_END:
            case GDK_TOUCH_CANCEL: return TRUE;
            default: return FALSE;
            }
        });
    gtk_widget_add_controller(popover, stop);
    shown() = popover;
    g_object_add_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(&shown()));
    // An entry's action may take the menu's view away (a toolbar that gives
    // way to the address field): the menu leaves it first, as a widget must
    // not be finalized with a child still attached.
    std::shared_ptr<GtkWidget*> alive(new GtkWidget*(popover), [](GtkWidget** at) {
        if (*at)
            g_object_remove_weak_pointer(G_OBJECT(*at), reinterpret_cast<gpointer*>(at));
        delete at;
    });
    g_object_add_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(alive.get()));
    connect<void(GtkWidget*)>(nullptr, parent, "destroy", [alive](GtkWidget* view) {
        if (*alive && gtk_widget_get_parent(*alive) == view)
            gtk_widget_unparent(*alive);
    });
    // The keyboard focus goes back where it was when the menu opened.
    GtkRoot* root = gtk_widget_get_root(parent);
    auto before = std::make_shared<zub_base::GObjectRef<GtkWidget>>(
        zub_base::GObjectRef<GtkWidget>::ref(root ? gtk_root_get_focus(root) : nullptr));
    connect<void(GtkPopover*)>(nullptr, popover, "closed", [popover, before](GtkPopover*) {
        // Out of the entries now, before GTK takes the menu out of the window.
        if (focus_within(GTK_WIDGET(popover)))
            refocus(gtk_widget_get_root(GTK_WIDGET(popover)), before->get());
        // The entry's action runs after the menu closes, so it goes later.
        add_idle([held = zub_base::GObjectRef<GtkWidget>::ref(popover)] {
            if (gtk_widget_get_parent(held.get()))
                gtk_widget_unparent(held.get());
        });
    });
    gtk_popover_popup(GTK_POPOVER(popover));
}

} // namespace

GtkWidget* open_menu()
{
    GtkWidget* p = shown();
    return p && gtk_widget_get_visible(p) ? p : nullptr;
}

} // namespace menus

void Gtk::set_context_menu(const zub_spec::Handle& view, zub_spec::NodeId, std::vector<zub_spec::MenuItem> items)
{
    if (GtkWidget* w = widget_of(view)) {
        detail::canvas_takes_pointer(w);
        menus::set_fixed(*m, w, std::move(items));
    }
}

void Gtk::set_context_menu_fn(const zub_spec::Handle& view, zub_spec::NodeId, zub_spec::MenuBuilder builder)
{
    if (GtkWidget* w = widget_of(view)) {
        detail::canvas_takes_pointer(w);
        menus::set_function(*m, w, std::move(builder));
    }
}

} // namespace zub_toolkit_gtk
