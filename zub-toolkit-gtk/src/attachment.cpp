// Attachment, release, frames, scrolling and focus of the native views.

#include "focus_trail.hpp"
#include "internal.hpp"
#include "nav.hpp"
#include "split.hpp"
#include "state.hpp"

#include <optional>

#include <zub_base/g_object.hpp>
#include <zub_base/panic.hpp>

#include <algorithm>
#include <cmath>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_geometry::Size;

namespace {

constexpr const char* PENDING_REVEAL = "zub-pending-reveal";

// A stretch of the content still to be brought wholly into view, and the value
// last set for it.
struct PendingReveal {
    double start = 0;
    double length = 0;
    double value = 0;
};

bool setting_pending = false;

PendingReveal* pending_of(GtkAdjustment* adj)
{
    return static_cast<PendingReveal*>(g_object_get_data(G_OBJECT(adj), PENDING_REVEAL));
}

// Whoever else moves the view (the person, with the wheel or the bar) has the
// last word; the view holding the value set for the reveal within a range that
// shrank is no one else.
void drop_pending_reveal(GtkAdjustment* adj)
{
    PendingReveal* pending = pending_of(adj);
    if (setting_pending || !pending)
        return;
    double value = gtk_adjustment_get_value(adj);
    double end = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    bool clamped = pending->value > value && std::abs(value - std::max(end, gtk_adjustment_get_lower(adj))) <= 0.5;
    if (std::abs(value - pending->value) > 0.5 && !clamped)
        g_object_set_data(G_OBJECT(adj), PENDING_REVEAL, nullptr);
}

// The value that shows the stretch, from the page the view has now: a reveal
// asked before the view had its size is worked out again once it has it.
double value_revealing(GtkAdjustment* adj, double start, double length)
{
    double value = gtk_adjustment_get_value(adj);
    double page = gtk_adjustment_get_page_size(adj);
    if (start < value)
        return start;
    if (start + length > value + page)
        return start + length - page;
    return value;
}

bool reaches(GtkAdjustment* adj, double value)
{
    return value <= gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) + 0.5;
}

void set_value(GtkAdjustment* adj, double value)
{
    setting_pending = true;
    gtk_adjustment_set_value(adj, value);
    setting_pending = false;
}

void take_pending_reveal(GtkAdjustment* adj)
{
    PendingReveal* pending = pending_of(adj);
    if (!pending)
        return;
    double value = value_revealing(adj, pending->start, pending->length);
    set_value(adj, value);
    if (reaches(adj, value) && gtk_adjustment_get_page_size(adj) > 0)
        g_object_set_data(G_OBJECT(adj), PENDING_REVEAL, nullptr);
    else
        pending->value = gtk_adjustment_get_value(adj);
}

// The range changes while the viewport allocates its content, and a value set
// then is lost to that allocation (the content stays placed at the old one), so
// the reveal is taken up after it, before the next frame is painted.
void take_pending_reveal_later(GtkAdjustment* adj)
{
    if (!pending_of(adj) || g_object_get_data(G_OBJECT(adj), "zub-pending-taking"))
        return;
    g_object_set_data(G_OBJECT(adj), "zub-pending-taking", GINT_TO_POINTER(1));
    g_object_ref(adj);
    add_idle_before_paint([adj] {
        g_object_set_data(G_OBJECT(adj), "zub-pending-taking", nullptr);
        take_pending_reveal(adj);
        g_object_unref(adj);
    });
}

// Content placed a moment ago (a child just added) may lie past the range the
// scrolled window knows yet, and a view just shown has no page yet: the
// stretch is shown as far as the view reaches now and in full once its range
// and page have grown to it.
void reveal_in(GtkAdjustment* adj, double start, double length)
{
    double value = value_revealing(adj, start, length);
    set_value(adj, value);
    if (reaches(adj, value) && gtk_adjustment_get_page_size(adj) > 0) {
        g_object_set_data(G_OBJECT(adj), PENDING_REVEAL, nullptr);
        return;
    }
    if (!g_object_get_data(G_OBJECT(adj), "zub-pending-watch")) {
        connect_with<void(GtkAdjustment*)>(adj, "changed", GConnectFlags {},
                                           [](GtkAdjustment* a) { take_pending_reveal_later(a); });
        connect_with<void(GtkAdjustment*)>(adj, "value-changed", GConnectFlags {},
                                           [](GtkAdjustment* a) { drop_pending_reveal(a); });
        g_object_set_data(G_OBJECT(adj), "zub-pending-watch", GINT_TO_POINTER(1));
    }
    g_object_set_data_full(G_OBJECT(adj), PENDING_REVEAL,
                           new PendingReveal { start, length, gtk_adjustment_get_value(adj) },
                           [](gpointer p) { delete static_cast<PendingReveal*>(p); });
}

GtkWidget* content_of(GtkWidget* parent)
{
    if (auto document = slots().scroll_documents.get(key(parent)))
        return *document;
    return parent;
}

// A control the engine replaces while it holds the keyboard focus (the
// address field's clear button turning into reload once editing ends) hands
// the focus to what takes its place. Left to GTK, the focus would go to the
// first control of the nearest container, the address field, and Tab would
// never get past it.
struct FocusHeir {
    zub_base::GObjectRef<GtkWidget> content;
    std::size_t index = 0;
    zub_base::GObjectRef<GtkWidget> heir;
};

std::optional<FocusHeir>& focus_heir()
{
    // Never destroyed: one still waiting at exit would let go of its widgets
    // after the display has closed, and GTK ends the process on that.
    thread_local auto* heir = new std::optional<FocusHeir>();
    return *heir;
}

void leave_focus(GtkWidget* content, GtkWidget* child)
{
    GtkRoot* root = gtk_widget_get_root(child);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (!focus || (focus != child && !gtk_widget_is_ancestor(focus, child)))
        return;
    std::size_t index = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(content); c && c != child; c = gtk_widget_get_next_sibling(c))
        ++index;
    // Out of the widget before it goes, so that GTK does not move it on by itself.
    gtk_root_set_focus(root, nullptr);
    focus_heir() = FocusHeir { zub_base::GObjectRef<GtkWidget>::ref(content), index, {} };
    add_idle([] {
        std::optional<FocusHeir> left = std::exchange(focus_heir(), std::nullopt);
        if (!left)
            return;
        GtkWidget* content = left->content.get();
        GtkRoot* root = gtk_widget_get_root(content);
        if (!root || gtk_root_get_focus(root))
            return; // gone with its window, or the focus went somewhere meanwhile
        GtkWidget* heir = left->heir.get();
        if (heir && gtk_widget_get_parent(heir) == content && gtk_widget_child_focus(heir, GTK_DIR_TAB_FORWARD))
            return;
        // Nothing took its place: what had the focus before (the page under a
        // bar put away), else the nearest container, as GTK does.
        if (focus_back(root))
            return;
        for (GtkWidget* w = content; w; w = gtk_widget_get_parent(w))
            if (gtk_widget_get_visible(w) && gtk_widget_grab_focus(w))
                return;
    });
}

void note_heir(GtkWidget* content, GtkWidget* child, std::size_t index)
{
    if (auto& left = focus_heir(); left && left->content.get() == content && left->index == index && !left->heir)
        left->heir = zub_base::GObjectRef<GtkWidget>::ref(child);
}

} // namespace

void Gtk::insert(const zub_spec::Handle& parent, const zub_spec::Handle& child, std::size_t index)
{
    GtkWidget* p = widget_of(parent);
    GtkWidget* c = widget_of(child);
    if (!p || !c)
        return;
    if (nav_insert(p, c) || split_insert(p, c))
        return;
    GtkWidget* content = content_of(p);
    if (GtkWidget* old = gtk_widget_get_parent(c); old && old != content)
        gtk_widget_unparent(c);
    GtkWidget* sibling = gtk_widget_get_first_child(content);
    for (std::size_t i = 0; sibling && i < index; ++i)
        sibling = gtk_widget_get_next_sibling(sibling);
    if (sibling == c)
        return;
    gtk_widget_insert_before(c, content, sibling);
    gtk_widget_queue_allocate(content);
    note_heir(content, c, index);
}

void Gtk::move_child(const zub_spec::Handle& parent, const zub_spec::Handle& child, std::size_t)
{
    // Called for every child in the final order: each goes to the end.
    GtkWidget* p = widget_of(parent);
    GtkWidget* c = widget_of(child);
    if (!p || !c)
        return;
    GtkWidget* content = content_of(p);
    if (gtk_widget_get_parent(c) != content)
        return;
    gtk_widget_insert_before(c, content, nullptr);
    gtk_widget_queue_allocate(content);
}

void Gtk::remove(const zub_spec::Handle& parent, const zub_spec::Handle& child)
{
    GtkWidget* p = widget_of(parent);
    GtkWidget* c = widget_of(child);
    if (!p || !c)
        return;
    if (nav_remove(p, c) || split_remove(p, c))
        return;
    if (gtk_widget_get_parent(c) == content_of(p)) {
        leave_focus(content_of(p), c);
        gtk_widget_unparent(c);
    }
}

void Gtk::release(const zub_spec::Handle& view)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    close_windows_of(*m, w);
    if (auto document = slots().scroll_documents.get(key(w)))
        zub_spec::sidetable::sweep(key(*document));
    forget_frames(*m, w);
    cover_release(w);
    split_release(w);
    zub_spec::sidetable::sweep(key(w));
    GtkWidget* parent = gtk_widget_get_parent(w);
    bool window_root = parent && (GTK_IS_WINDOW(parent)
                                  || (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == w));
    if (parent && !window_root) {
        if (GTK_IS_OVERLAY(parent))
            gtk_overlay_remove_overlay(GTK_OVERLAY(parent), w);
        else if (GTK_IS_STACK(parent))
            gtk_stack_remove(GTK_STACK(parent), w);
        else if (GTK_IS_BOX(parent))
            gtk_box_remove(GTK_BOX(parent), w);
        else
            gtk_widget_unparent(w);
    }
}

void Gtk::release_piece(std::string_view kind, const zub_spec::Handle& view)
{
    m->registry.release(kind, *this, view);
}

zub_spec::Handle Gtk::adopt(void* native_view)
{
    if (!native_view)
        zub_base::fatal(LOG_TARGET, "adopt: null list cell handle");
    return wrap(GTK_WIDGET(native_view));
}
void Gtk::set_frame(const zub_spec::Handle& view, zub_geometry::Rect frame, const zub_spec::AnimSpec* animation)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    if (auto timing = timing_of(animation)) {
        animate_frame(view, frame, timing->curve, timing->duration_ms, timing->delay_ms);
        return;
    }
    stop_tween(*m, w);
    slots().base_frames.insert(key(w), frame);
    if (GtkWidget* parent = gtk_widget_get_parent(w))
        gtk_widget_queue_allocate(parent);
}

void Gtk::set_scroll_content(const zub_spec::Handle& scroll, double width, double height)
{
    GtkWidget* w = widget_of(scroll);
    if (!w)
        return;
    if (auto document = slots().scroll_documents.get(key(w)))
        set_content_size(*document, Size { width, height });
}

void Gtk::scroll_to(const zub_spec::Handle& view, zub_geometry::Rect rect)
{
    GtkWidget* w = widget_of(view);
    if (!w || !GTK_IS_SCROLLED_WINDOW(w))
        return;
    reveal_in(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w)), rect.y, rect.height);
    reveal_in(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(w)), rect.x, rect.width);
}

void Gtk::set_opacity(const zub_spec::Handle& view, double opacity)
{
    if (GtkWidget* w = widget_of(view))
        gtk_widget_set_opacity(w, opacity);
}

void Gtk::set_transform(const zub_spec::Handle& view, const zub_geometry::Transform& transform,
                        std::optional<zub_geometry::Point> anchor)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    slots().transforms.insert(key(w), PlacedTransform { transform, anchor });
    if (GtkWidget* parent = gtk_widget_get_parent(w))
        gtk_widget_queue_allocate(parent);
}

void Gtk::set_selectable(const zub_spec::Handle& view, bool selectable)
{
    GtkWidget* w = widget_of(view);
    if (!w || !GTK_IS_LABEL(w))
        return;
    slots().selectable_labels.insert(key(w), selectable);
    gtk_label_set_selectable(GTK_LABEL(w), selectable);
}

void Gtk::set_input_traits(const zub_spec::Handle& view, const zub_spec::InputTraits& traits)
{
    if (GtkWidget* w = widget_of(view))
        apply_input_traits(w, traits);
}

void Gtk::focus(const zub_spec::Handle& view, zub_spec::NodeId, bool focused)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    GtkRoot* root = gtk_widget_get_root(w);
    if (!root)
        return;
    if (focused) {
        gtk_widget_grab_focus(w);
        return;
    }
    GtkWidget* current = gtk_root_get_focus(root);
    if (current && (current == w || gtk_widget_is_ancestor(current, w)))
        gtk_root_set_focus(root, nullptr);
}

void Gtk::set_focusable(const zub_spec::Handle& view, zub_spec::NodeId node, bool focusable)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    if (focusable) {
        slots().focusable_nodes.insert(key(w), node);
        container_input_needed(w);
    } else
        slots().focusable_nodes.remove(key(w));
    if (is_flipped(w))
        gtk_widget_set_focusable(w, focusable);
}

zub_spec::Modifiers Gtk::modifiers()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    if (!keyboard)
        return {};
    GdkModifierType state = gdk_device_get_modifier_state(keyboard);
    return { (state & GDK_SHIFT_MASK) != 0, (state & GDK_CONTROL_MASK) != 0, (state & GDK_ALT_MASK) != 0 };
}

void Gtk::set_event_sink(zub_spec::EventSink sink)
{
    install_sink(std::move(sink));
}

zub_spec::Registry& Gtk::renderers()
{
    return m->registry;
}

void* Gtk::widget(const zub_spec::Handle& view)
{
    return widget_of(view);
}

} // namespace zub_toolkit_gtk
