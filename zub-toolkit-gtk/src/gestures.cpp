// Gestures, hover, horizontal pans and pointer cursors on a node's widget.
// Each gesture is installed once per widget and kind; the gestures run in
// the bubble phase, so a control inside the widget keeps its own presses.

#include "gestures.hpp"
#include "canvas.hpp"
#include "state.hpp"

#include <cmath>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::Phase;
namespace ev = zub_spec::events;

namespace {

bool first_time(GtkWidget* w, zub_spec::GestureKind kind)
{
    std::string key = "zub-gesture-" + std::to_string(static_cast<int>(kind));
    if (g_object_get_data(G_OBJECT(w), key.c_str()))
        return false;
    g_object_set_data(G_OBJECT(w), key.c_str(), GINT_TO_POINTER(1));
    return true;
}

void add(GtkWidget* w, gpointer controller)
{
    gtk_widget_add_controller(w, GTK_EVENT_CONTROLLER(controller));
}

struct Pointer {
    double x = 0, y = 0;
};

} // namespace

std::optional<std::string_view> cursor_name(const zub_spec::Cursor& cursor)
{
    using S = zub_spec::Cursor::Standard;
    if (auto* named = std::get_if<zub_spec::Cursor::Named>(&cursor.value)) {
        const std::string& n = named->name;
        if (n == "dragCopy")
            return "copy";
        if (n == "dragLink")
            return "alias";
        if (n == "contextualMenu")
            return "context-menu";
        if (n == "disappearingItem")
            return "no-drop";
        if (n == "IBeamCursorForVerticalLayout")
            return "vertical-text";
        return std::nullopt;
    }
    switch (std::get<S>(cursor.value)) {
    case S::Default: return "";
    case S::Pointer: return "pointer";
    case S::Text: return "text";
    case S::VerticalText: return "vertical-text";
    case S::Crosshair: return "crosshair";
    case S::Grab: return "grab";
    case S::Move: return "move";
    case S::Grabbing: return "grabbing";
    case S::NotAllowed: return "not-allowed";
    case S::Wait: return "wait";
    case S::Progress: return "progress";
    case S::Help: return "help";
    case S::ContextMenu: return "context-menu";
    case S::Copy: return "copy";
    case S::Alias: return "alias";
    case S::Cell: return "cell";
    case S::ZoomIn: return "zoom-in";
    case S::ZoomOut: return "zoom-out";
    case S::Hidden: return "none";
    case S::ResizeUpDown: return "ns-resize";
    case S::ResizeLeftRight: return "ew-resize";
    case S::ResizeDiagonalUp: return "nesw-resize";
    case S::ResizeDiagonalDown: return "nwse-resize";
    case S::ColumnResize: return "col-resize";
    case S::RowResize: return "row-resize";
    }
    return std::nullopt;
}

void Gtk::set_cursor(const zub_spec::Handle& view, const zub_spec::Cursor& cursor)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    auto name = cursor_name(cursor);
    if (!name)
        return; // a name the platform does not know leaves the pointer as it is
    gtk_widget_set_cursor_from_name(w, name->empty() ? nullptr : std::string(*name).c_str());
}

void Gtk::enable_gesture(const zub_spec::Handle& view, zub_spec::NodeId node, zub_spec::GestureKind kind)
{
    GtkWidget* w = widget_of(view);
    if (!w || !first_time(w, kind))
        return;
    canvas_takes_pointer(w);
    using K = zub_spec::GestureKind;
    switch (kind) {
    case K::Tap: {
        // The middle button's taps go out too, marked as such; the secondary
        // button is the context menu's.
        GtkGesture* click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
        connect<void(GtkGestureClick*, int, double, double)>(
            w, click, "released", [node](GtkGestureClick* gesture, int n, double x, double y) {
                guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
                if (n == 1 && (button == GDK_BUTTON_PRIMARY || button == GDK_BUTTON_MIDDLE))
                    emit(node, ev::Tap { x, y, static_cast<std::uint8_t>(button == GDK_BUTTON_PRIMARY ? 1 : 2) });
            });
        add(w, click);
        break;
    }
    case K::LongPress: {
        GtkGesture* press = gtk_gesture_long_press_new();
        connect<void(GtkGestureLongPress*, double, double)>(
            w, press, "pressed", [node](GtkGestureLongPress*, double x, double y) { emit(node, ev::LongPress { x, y }); });
        add(w, press);
        break;
    }
    case K::Drag: {
        GtkGesture* drag = gtk_gesture_drag_new();
        auto start = std::make_shared<Pointer>();
        connect<void(GtkGestureDrag*, double, double)>(w, drag, "drag-begin",
                                                       [node, start](GtkGestureDrag*, double x, double y) {
                                                           *start = { x, y };
                                                           emit(node, ev::Drag { x, y, 0, 0, Phase::Began });
                                                       });
        connect<void(GtkGestureDrag*, double, double)>(
            w, drag, "drag-update", [node, start](GtkGestureDrag*, double dx, double dy) {
                emit(node, ev::Drag { start->x + dx, start->y + dy, dx, dy, Phase::Changed });
            });
        connect<void(GtkGestureDrag*, double, double)>(
            w, drag, "drag-end", [node, start](GtkGestureDrag*, double dx, double dy) {
                emit(node, ev::Drag { start->x + dx, start->y + dy, dx, dy, Phase::Ended });
            });
        add(w, drag);
        break;
    }
    case K::Hover: {
        GtkEventController* motion = gtk_event_controller_motion_new();
        auto last = std::make_shared<Pointer>();
        connect<void(GtkEventControllerMotion*, double, double)>(
            w, motion, "enter", [node, last](GtkEventControllerMotion*, double x, double y) {
                *last = { x, y };
                emit(node, ev::Hover { x, y, Phase::Began });
            });
        connect<void(GtkEventControllerMotion*, double, double)>(
            w, motion, "motion", [node, last](GtkEventControllerMotion*, double x, double y) {
                *last = { x, y };
                emit(node, ev::Hover { x, y, Phase::Changed });
            });
        connect<void(GtkEventControllerMotion*)>(w, motion, "leave", [node, last](GtkEventControllerMotion*) {
            emit(node, ev::Hover { last->x, last->y, Phase::Ended });
        });
        add(w, motion);
        break;
    }
    case K::Pinch: {
        GtkGesture* zoom = gtk_gesture_zoom_new();
        auto centre = [](GtkGesture* g) {
            double x = 0, y = 0;
            gtk_gesture_get_bounding_box_center(g, &x, &y);
            return Pointer { x, y };
        };
        connect<void(GtkGesture*, GdkEventSequence*)>(w, zoom, "begin", [node, centre](GtkGesture* g, GdkEventSequence*) {
            auto c = centre(g);
            emit(node, ev::Pinch { 1, c.x, c.y, Phase::Began });
        });
        connect<void(GtkGestureZoom*, double)>(w, zoom, "scale-changed", [node, centre](GtkGestureZoom* g, double scale) {
            auto c = centre(GTK_GESTURE(g));
            emit(node, ev::Pinch { scale, c.x, c.y, Phase::Changed });
        });
        connect<void(GtkGesture*, GdkEventSequence*)>(w, zoom, "end", [node, centre](GtkGesture* g, GdkEventSequence*) {
            auto c = centre(g);
            emit(node, ev::Pinch { gtk_gesture_zoom_get_scale_delta(GTK_GESTURE_ZOOM(g)), c.x, c.y, Phase::Ended });
        });
        add(w, zoom);
        break;
    }
    case K::Rotate: {
        GtkGesture* rotate = gtk_gesture_rotate_new();
        auto centre = [](GtkGesture* g) {
            double x = 0, y = 0;
            gtk_gesture_get_bounding_box_center(g, &x, &y);
            return Pointer { x, y };
        };
        connect<void(GtkGesture*, GdkEventSequence*)>(w, rotate, "begin", [node, centre](GtkGesture* g, GdkEventSequence*) {
            auto c = centre(g);
            emit(node, ev::Rotate { 0, c.x, c.y, Phase::Began });
        });
        connect<void(GtkGestureRotate*, double, double)>(
            w, rotate, "angle-changed", [node, centre](GtkGestureRotate* g, double, double delta) {
                auto c = centre(GTK_GESTURE(g));
                emit(node, ev::Rotate { delta, c.x, c.y, Phase::Changed });
            });
        connect<void(GtkGesture*, GdkEventSequence*)>(w, rotate, "end", [node, centre](GtkGesture* g, GdkEventSequence*) {
            auto c = centre(g);
            emit(node, ev::Rotate { gtk_gesture_rotate_get_angle_delta(GTK_GESTURE_ROTATE(g)), c.x, c.y, Phase::Ended });
        });
        add(w, rotate);
        break;
    }
    case K::Pan: {
        // Horizontal scrolling pans; vertical scrolling goes on to enclosing scroll views.
        auto pointer = std::make_shared<Pointer>();
        GtkEventController* motion = gtk_event_controller_motion_new();
        connect<void(GtkEventControllerMotion*, double, double)>(
            w, motion, "motion", [pointer](GtkEventControllerMotion*, double x, double y) { *pointer = { x, y }; });
        add(w, motion);
        GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
        auto panning = std::make_shared<bool>(false);
        connect<gboolean(GtkEventControllerScroll*, double, double)>(
            w, scroll, "scroll", [node, pointer, panning](GtkEventControllerScroll*, double dx, double dy) {
                if (std::abs(dx) <= std::abs(dy))
                    return gboolean { FALSE };
                Phase phase = *panning ? Phase::Changed : Phase::Began;
                *panning = true;
                emit(node, ev::ScrollWheel { dx, dy, pointer->x, pointer->y, phase });
                return gboolean { TRUE };
            });
        connect<void(GtkEventControllerScroll*)>(w, scroll, "scroll-end", [node, pointer, panning](GtkEventControllerScroll*) {
            if (!*panning)
                return;
            *panning = false;
            emit(node, ev::ScrollWheel { 0, 0, pointer->x, pointer->y, Phase::Ended });
        });
        add(w, scroll);
        break;
    }
    }
}

} // namespace zub_toolkit_gtk
