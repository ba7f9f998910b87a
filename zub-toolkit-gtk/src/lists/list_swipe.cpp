// A native list's swipe actions.

#include "lists/list_parts.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <zub_base/parse.hpp>
#include <zub_spec/props.hpp>

namespace zub_toolkit_gtk::lists::list_parts {

using namespace detail;
namespace ev = zub_spec::events;

namespace {

// How far a press moves sideways before it is a swipe: below GTK's drag
// threshold, so that a swipe wins over a row drag.
constexpr double SWIPE_START = 6;

} // namespace

void close_swipe(Cell& c)
{
    c.swiping = false;
    c.shown = 0;
    if (c.actions && c.overlay)
        gtk_overlay_remove_overlay(GTK_OVERLAY(c.overlay), c.actions);
    c.actions = nullptr;
}

namespace {

void close_other_swipes(ListState& s, GtkWidget* keep)
{
    for (auto& [cell, c] : s.cells)
        if (cell != keep && c.actions)
            close_swipe(c);
}

GtkWidget* action_button(const zub_spec::ListSwipeAction& action)
{
    GtkWidget* button = gtk_button_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    if (action.symbol != 255) {
        if (auto name = symbol_icon_name(static_cast<zub_spec::Symbol>(action.symbol)))
            gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(std::string(*name).c_str()));
    }
    gtk_box_append(GTK_BOX(box), gtk_label_new(action.title.c_str()));
    gtk_button_set_child(GTK_BUTTON(button), box);
    if (action.style == 1)
        gtk_widget_add_css_class(button, "destructive-action");
    if (action.tint) {
        const auto& t = *action.tint;
        auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        set_css(button,
                "button { background: rgba(" + std::to_string(channel(t.r)) + ", " + std::to_string(channel(t.g)) + ", "
                    + std::to_string(channel(t.b)) + ", " + std::to_string(std::clamp(t.a, 0.0, 1.0))
                    + "); color: white; }");
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, action.title.c_str(), -1);
    return button;
}

// The strip of the row's actions for that edge; null when it has none.
GtkWidget* open_swipe(const StatePtr& s, GtkWidget* cell, Cell& c, std::size_t row, bool trailing)
{
    if (!s->source || !s->source->swipe_actions || !s->source->swipe_perform || is_header(*s, row))
        return nullptr;
    zub_spec::ListSource source = *s->source;
    std::vector<zub_spec::ListSwipeAction> actions = source.swipe_actions(row, trailing);
    auto it = s->cells.find(cell);
    if (actions.empty() || it == s->cells.end() || s->released || !c.overlay)
        return nullptr;
    close_other_swipes(*s, cell);
    GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(strip, "zub-swipe-actions");
    gtk_widget_set_name(strip, "zub.list.swipe");
    std::weak_ptr<ListState> weak = s;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        GtkWidget* button = action_button(actions[i]);
        // Owned by the button, which goes with the strip.
        connect<void(GtkButton*)>(button, "clicked", [weak, cell, row, trailing, i](GtkButton*) {
            StatePtr s = weak.lock();
            if (!s || s->released || !s->source)
                return;
            auto it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            // The strip goes first: the action may remove the row.
            close_swipe(it->second);
            zub_spec::ListSource source = *s->source;
            source.swipe_perform(row, trailing, i);
        });
        gtk_box_append(GTK_BOX(strip), button);
    }
    c.actions = strip;
    c.swiped_row = row;
    c.trailing = trailing;
    c.shown = 0;
    gtk_overlay_add_overlay(GTK_OVERLAY(c.overlay), strip);
    // The part beyond the row's edge stays hidden.
    gtk_overlay_set_clip_overlay(GTK_OVERLAY(c.overlay), strip, TRUE);
    return strip;
}

int strip_width(GtkWidget* strip)
{
    int natural = 0;
    gtk_widget_measure(strip, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
}

// The strip sits beyond the edge it comes from, as much of it shown as the swipe went.
void place_strip(GtkWidget* overlay, GtkWidget* strip, double shown, bool at_right, GdkRectangle* out)
{
    int width = strip_width(strip);
    int height = gtk_widget_get_height(overlay);
    int visible = static_cast<int>(std::lround(std::clamp(shown, 0.0, static_cast<double>(width))));
    out->y = 0;
    out->height = height;
    out->width = width;
    out->x = at_right ? gtk_widget_get_width(overlay) - visible : visible - width;
}
} // namespace

void install_swipe(const StatePtr& s, GtkWidget* cell, GtkWidget* overlay)
{
    std::weak_ptr<ListState> weak = s;
    connect<gboolean(GtkOverlay*, GtkWidget*, GdkRectangle*)>(
        overlay, overlay, "get-child-position", [weak, cell](GtkOverlay* o, GtkWidget* child, GdkRectangle* out) {
            StatePtr s = weak.lock();
            auto it = s ? s->cells.find(cell) : decltype(s->cells.end()) {};
            if (!s || it == s->cells.end() || child != it->second.actions)
                return gboolean { FALSE };
            bool rtl = gtk_widget_get_direction(GTK_WIDGET(o)) == GTK_TEXT_DIR_RTL;
            place_strip(GTK_WIDGET(o), child, it->second.shown, it->second.trailing != rtl, out);
            return gboolean { TRUE };
        });
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    // Ahead of the row's own drag and click, which a swipe takes over.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
    auto shown_before = std::make_shared<double>(0);
    connect<void(GtkGestureDrag*, double, double)>(
        overlay, drag, "drag-begin", [weak, cell, shown_before](GtkGestureDrag*, double, double) {
            StatePtr s = weak.lock();
            auto it = s ? s->cells.find(cell) : decltype(s->cells.end()) {};
            *shown_before = s && it != s->cells.end() && it->second.actions ? it->second.shown : 0;
        });
    connect<void(GtkGestureDrag*, double, double)>(
        overlay, drag, "drag-update", [weak, cell, overlay, shown_before](GtkGestureDrag* g, double dx, double dy) {
            StatePtr s = weak.lock();
            if (!s || s->released)
                return;
            auto it = s->cells.find(cell);
            if (it == s->cells.end())
                return;
            Cell& c = it->second;
            bool rtl = gtk_widget_get_direction(overlay) == GTK_TEXT_DIR_RTL;
            if (!c.swiping) {
                if (std::abs(dx) < SWIPE_START || std::abs(dx) < 2 * std::abs(dy))
                    return;
                auto pos = position_of(c);
                // Towards the leading edge shows the trailing actions.
                bool trailing = (dx < 0) != rtl;
                if (c.actions && c.trailing != trailing && *shown_before > 0) {
                    // Back over shown actions: they follow the pointer.
                } else if (!pos || (!c.actions && !open_swipe(s, cell, c, *pos, trailing))) {
                    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_DENIED);
                    return;
                }
                auto again = s->cells.find(cell);
                if (again == s->cells.end() || !again->second.actions)
                    return;
                gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
                again->second.swiping = true;
            }
            Cell& now = s->cells.find(cell)->second;
            // Positive towards revealing: leftwards for trailing actions on the right.
            double toward = now.trailing != rtl ? -dx : dx;
            now.shown = std::clamp(*shown_before + toward, 0.0, static_cast<double>(strip_width(now.actions)));
            gtk_widget_queue_allocate(overlay);
        });
    connect<void(GtkGestureDrag*, double, double)>(overlay, drag, "drag-end",
                                                   [weak, cell, overlay](GtkGestureDrag*, double, double) {
                                                       StatePtr s = weak.lock();
                                                       if (!s || s->released)
                                                           return;
                                                       auto it = s->cells.find(cell);
                                                       if (it == s->cells.end() || !it->second.swiping)
                                                           return;
                                                       Cell& c = it->second;
                                                       c.swiping = false;
                                                       int width = c.actions ? strip_width(c.actions) : 0;
                                                       if (c.shown * 2 >= width && width > 0) {
                                                           c.shown = width;
                                                           gtk_widget_queue_allocate(overlay);
                                                       } else {
                                                           close_swipe(c);
                                                       }
                                                   });
    gtk_widget_add_controller(overlay, GTK_EVENT_CONTROLLER(drag));
}

} // namespace zub_toolkit_gtk::lists::list_parts
