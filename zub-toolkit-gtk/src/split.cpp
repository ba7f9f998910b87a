// Split views and inspector panes on GtkPaned. GTK only knows pixel
// positions, so the split keeps the divider's fraction itself: a change of
// the usable length puts the divider back at the fraction (not reported),
// and a move at the same length is the user's, reported as the new fraction.

#include "split.hpp"
#include "nav.hpp"

#include <algorithm>
#include <cmath>

#include <zub_base/g_object.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/props.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
namespace props = zub_spec::props;

namespace {

constexpr const char* SPLIT_KEY = "zub-split";
constexpr const char* INSPECTOR_KEY = "zub-inspector";

struct SplitState {
    NodeId node;
    double min_pane = 80;
    double fraction = 0.5;
    bool initialized = false;
    bool placing = false;
    int last_usable = 0;
    bool place_queued = false;
    GtkWidget* first = nullptr;
    GtkWidget* second = nullptr;
};

struct InspectorState {
    GtkWidget* content = nullptr;
    GtkWidget* inspector = nullptr;
    double width = 280;
    bool leading = false;
    bool placing = false;
    bool place_queued = false;
};

// Which pane a pane node fills: true for the second (split) or the inspector column.
SideTable<bool>& split_panes()
{
    thread_local SideTable<bool> table = SideTable<bool>::build();
    return table;
}
SideTable<bool>& inspector_panes()
{
    thread_local SideTable<bool> table = SideTable<bool>::build();
    return table;
}

template <class T>
T* state(GtkWidget* w, const char* name)
{
    return w && GTK_IS_PANED(w) ? static_cast<T*>(g_object_get_data(G_OBJECT(w), name)) : nullptr;
}

template <class T>
void attach(GtkWidget* w, const char* name, T* s)
{
    g_object_set_data_full(G_OBJECT(w), name, s, [](gpointer p) { delete static_cast<T*>(p); });
}

GtkWidget* pane_box()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(box, TRUE);
    gtk_widget_set_vexpand(box, TRUE);
    return box;
}

int paned_position(GtkWidget* paned)
{
    return gtk_paned_get_position(GTK_PANED(paned));
}

void set_position(GtkWidget* paned, int position, bool& placing)
{
    placing = true;
    gtk_paned_set_position(GTK_PANED(paned), position);
    placing = false;
}

// Puts the divider at the fraction of the usable length, within the minimums.
void split_place(GtkWidget* paned, SplitState& s)
{
    int usable = split_usable(paned);
    if (usable <= 0)
        return;
    s.last_usable = usable;
    double at = std::round(usable * s.fraction);
    set_position(paned, static_cast<int>(at), s.placing);
}

// Both panes keep at least the minimum while there is room for it.
double clamp_to_minimums(double position, double usable, double min_pane)
{
    double high = std::max(usable - min_pane, 0.0);
    return std::min(std::max(position, min_pane), high);
}

void queue_split_place(GtkWidget* paned, SplitState& s)
{
    if (s.place_queued)
        return;
    s.place_queued = true;
    // After GTK's own allocation, which is what changed the length.
    add_idle([held = zub_base::GObjectRef<GtkWidget>::ref(paned)] {
        GtkWidget* paned = held.get();
        if (SplitState* st = state<SplitState>(paned, SPLIT_KEY)) {
            st->place_queued = false;
            split_place(paned, *st);
        }
    });
}

void split_changed(GtkWidget* paned)
{
    SplitState* s = state<SplitState>(paned, SPLIT_KEY);
    if (!s || s->placing)
        return;
    int usable = split_usable(paned);
    if (usable <= 0)
        return;
    if (!s->initialized) {
        s->initialized = true;
        queue_split_place(paned, *s);
        return;
    }
    if (usable != s->last_usable || s->place_queued) {
        queue_split_place(paned, *s);
        return;
    }
    // The user moved the divider.
    double position = paned_position(paned);
    double allowed = clamp_to_minimums(position, usable, s->min_pane);
    if (allowed != position)
        set_position(paned, static_cast<int>(allowed), s->placing);
    double f = std::clamp(allowed / usable, 0.0, 1.0);
    if (std::abs(f - s->fraction) <= 0.0001)
        return;
    s->fraction = f;
    emit(s->node, zub_spec::events::ValueChanged { f });
}

void inspector_place(GtkWidget* paned, InspectorState& s)
{
    int usable = split_usable(paned);
    if (usable <= 0)
        return;
    double width = std::min(std::max(s.width, 0.0), static_cast<double>(usable));
    int at = static_cast<int>(std::round(s.leading ? width : usable - width));
    set_position(paned, at, s.placing);
}

void inspector_changed(GtkWidget* paned)
{
    InspectorState* s = state<InspectorState>(paned, INSPECTOR_KEY);
    if (!s || s->placing || s->place_queued)
        return;
    s->place_queued = true;
    add_idle([held = zub_base::GObjectRef<GtkWidget>::ref(paned)] {
        GtkWidget* paned = held.get();
        if (InspectorState* st = state<InspectorState>(paned, INSPECTOR_KEY)) {
            st->place_queued = false;
            inspector_place(paned, *st);
        }
    });
}

void watch(GtkWidget* paned, void (*changed)(GtkWidget*))
{
    for (const char* signal : { "notify::position", "notify::max-position" })
        connect<void(GObject*, GParamSpec*)>(paned, signal, [paned, changed](GObject*, GParamSpec*) { changed(paned); });
}

void put_in(GtkWidget* pane, GtkWidget* child)
{
    if (GtkWidget* old = gtk_widget_get_parent(child); old && old != pane) {
        if (GTK_IS_BOX(old))
            gtk_box_remove(GTK_BOX(old), child);
        else
            gtk_widget_unparent(child);
    }
    gtk_widget_set_hexpand(child, TRUE);
    gtk_widget_set_vexpand(child, TRUE);
    if (gtk_widget_get_parent(child) != pane)
        gtk_box_append(GTK_BOX(pane), child);
}

} // namespace

int split_usable(GtkWidget* paned)
{
    if (!paned || !GTK_IS_PANED(paned))
        return 0;
    // GtkPaned's largest position is its extent less the divider, when
    // either child may shrink to nothing.
    int max_position = 0;
    g_object_get(G_OBJECT(paned), "max-position", &max_position, nullptr);
    return std::max(max_position, 0);
}

GtkWidget* make_split(const std::any& record, NodeId node)
{
    const auto* given = std::any_cast<props::SplitProps>(&record);
    props::SplitProps p = given ? *given : props::SplitProps::fallback();
    auto* s = new SplitState();
    s->node = node;
    s->fraction = p.clamped_fraction();
    s->min_pane = std::isfinite(p.minimum) ? std::max(p.minimum, 0.0) : 80;
    GtkWidget* paned = gtk_paned_new(p.axis == props::SplitAxis::SideBySide ? GTK_ORIENTATION_HORIZONTAL
                                                                             : GTK_ORIENTATION_VERTICAL);
    s->first = pane_box();
    s->second = pane_box();
    gtk_paned_set_start_child(GTK_PANED(paned), s->first);
    gtk_paned_set_end_child(GTK_PANED(paned), s->second);
    // The minimums are ours: GTK may shrink either pane, the divider rules keep them.
    gtk_paned_set_shrink_start_child(GTK_PANED(paned), TRUE);
    gtk_paned_set_shrink_end_child(GTK_PANED(paned), TRUE);
    gtk_paned_set_resize_start_child(GTK_PANED(paned), TRUE);
    gtk_paned_set_resize_end_child(GTK_PANED(paned), TRUE);
    attach(paned, SPLIT_KEY, s);
    watch(paned, &split_changed);
    return paned;
}

GtkWidget* make_inspector(const std::any& record, NodeId)
{
    const auto* given = std::any_cast<props::InspectorProps>(&record);
    props::InspectorProps p = given ? *given : props::InspectorProps {};
    auto* s = new InspectorState();
    s->width = std::isfinite(p.width) ? std::max(p.width, 0.0) : 280;
    s->leading = p.leading_edge;
    s->content = pane_box();
    s->inspector = pane_box();
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    GtkPaned* pp = GTK_PANED(paned);
    gtk_paned_set_start_child(pp, s->leading ? s->inspector : s->content);
    gtk_paned_set_end_child(pp, s->leading ? s->content : s->inspector);
    // Only the content column takes what the window gains or loses.
    gtk_paned_set_resize_start_child(pp, !s->leading);
    gtk_paned_set_resize_end_child(pp, s->leading);
    gtk_paned_set_shrink_start_child(pp, TRUE);
    gtk_paned_set_shrink_end_child(pp, TRUE);
    gtk_widget_set_visible(s->inspector, p.shown);
    attach(paned, INSPECTOR_KEY, s);
    watch(paned, &inspector_changed);
    return paned;
}

GtkWidget* make_split_pane(const std::any& record, NodeId node)
{
    GtkWidget* page = make_nav_page(std::any {}, node);
    const auto* p = std::any_cast<props::SplitPaneProps>(&record);
    split_panes().insert(key(page), p && p->second);
    return page;
}

GtkWidget* make_inspector_pane(const std::any& record, NodeId node)
{
    GtkWidget* page = make_nav_page(std::any {}, node);
    const auto* p = std::any_cast<props::InspectorPaneProps>(&record);
    bool inspector = p && p->inspector;
    inspector_panes().insert(key(page), inspector);
    // The inspector column shows the window's background under its content.
    set_pane_background(page, inspector);
    return page;
}

bool split_insert(GtkWidget* host, GtkWidget* child)
{
    if (SplitState* s = state<SplitState>(host, SPLIT_KEY)) {
        put_in(split_panes().get(key(child)).value_or(false) ? s->second : s->first, child);
        return true;
    }
    if (InspectorState* s = state<InspectorState>(host, INSPECTOR_KEY)) {
        put_in(inspector_panes().get(key(child)).value_or(false) ? s->inspector : s->content, child);
        return true;
    }
    return false;
}

bool split_remove(GtkWidget* host, GtkWidget* child)
{
    GtkWidget* a = nullptr;
    GtkWidget* b = nullptr;
    if (SplitState* s = state<SplitState>(host, SPLIT_KEY)) {
        a = s->first;
        b = s->second;
    } else if (InspectorState* s = state<InspectorState>(host, INSPECTOR_KEY)) {
        a = s->content;
        b = s->inspector;
    } else {
        return false;
    }
    GtkWidget* parent = gtk_widget_get_parent(child);
    if (parent && (parent == a || parent == b))
        gtk_box_remove(GTK_BOX(parent), child);
    return true;
}

void split_update(GtkWidget* host, const std::any& patch)
{
    SplitState* s = state<SplitState>(host, SPLIT_KEY);
    const auto* p = std::any_cast<props::SplitPatch>(&patch);
    if (!s || !p)
        return;
    if (const auto* f = std::get_if<props::SplitPatch::Fraction>(&p->value)) {
        s->fraction = std::isnan(f->fraction) ? 0.5 : std::clamp(f->fraction, 0.0, 1.0);
        if (s->initialized)
            split_place(host, *s);
        return;
    }
    const auto& a = std::get<props::SplitPatch::Axis>(p->value);
    s->placing = true;
    gtk_orientable_set_orientation(GTK_ORIENTABLE(host), a.axis == props::SplitAxis::SideBySide
                                                             ? GTK_ORIENTATION_HORIZONTAL
                                                             : GTK_ORIENTATION_VERTICAL);
    s->placing = false;
    // The new axis has another length: place once GTK has allocated it.
    if (s->initialized)
        queue_split_place(host, *s);
}

void inspector_update(GtkWidget* host, const std::any& patch)
{
    InspectorState* s = state<InspectorState>(host, INSPECTOR_KEY);
    const auto* p = std::any_cast<props::InspectorPatch>(&patch);
    if (!s || !p)
        return;
    if ((gtk_widget_get_visible(s->inspector) != FALSE) == p->shown)
        return;
    gtk_widget_set_visible(s->inspector, p->shown);
    if (p->shown)
        inspector_place(host, *s);
}

void split_release(GtkWidget* host)
{
    if (state<SplitState>(host, SPLIT_KEY))
        g_object_set_data(G_OBJECT(host), SPLIT_KEY, nullptr);
    if (state<InspectorState>(host, INSPECTOR_KEY))
        g_object_set_data(G_OBJECT(host), INSPECTOR_KEY, nullptr);
}

std::optional<SplitReading> split_reading(GtkWidget* host)
{
    SplitState* s = state<SplitState>(host, SPLIT_KEY);
    if (!s)
        return std::nullopt;
    return SplitReading { s->fraction, s->min_pane, s->initialized, s->first, s->second };
}

std::optional<InspectorReading> inspector_reading(GtkWidget* host)
{
    InspectorState* s = state<InspectorState>(host, INSPECTOR_KEY);
    if (!s)
        return std::nullopt;
    return InspectorReading { s->content, s->inspector, gtk_widget_get_visible(s->inspector) != FALSE, s->width };
}

} // namespace zub_toolkit_gtk
