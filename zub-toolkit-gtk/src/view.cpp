#include "internal.hpp"

#include <memory>

#include <zub_base/assert.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/shared_function.hpp>

namespace zub_toolkit_gtk::detail {

GtkView::GtkView(GtkWidget* widget) : m_widget(widget)
{
    // A handle owns its widget: it is made from one, never from nothing.
    ZUB_ASSERT(GTK_IS_WIDGET(widget));
    g_object_ref_sink(m_widget);
}

GtkView::~GtkView()
{
    g_object_unref(m_widget);
}

Handle wrap(GtkWidget* widget)
{
    return std::make_shared<GtkView>(widget);
}

GtkWidget* widget_of(const Handle& view)
{
    auto* v = dynamic_cast<GtkView*>(view.get());
    return v ? v->widget() : nullptr;
}

Slots& slots()
{
    thread_local Slots s;
    return s;
}

namespace {

using HandlerList = std::vector<std::pair<gpointer, gulong>>;
constexpr const char* HANDLERS_KEY = "zub-handlers";

void free_handler_list(gpointer data)
{
    delete static_cast<HandlerList*>(data);
}

} // namespace

void remember_handler(GtkWidget* owner, gpointer instance, gulong handler)
{
    auto* list = static_cast<HandlerList*>(g_object_get_data(G_OBJECT(owner), HANDLERS_KEY));
    if (!list) {
        list = new HandlerList();
        g_object_set_data_full(G_OBJECT(owner), HANDLERS_KEY, list, &free_handler_list);
    }
    list->emplace_back(instance, handler);
}

PatchScope::PatchScope(GtkWidget* widget)
{
    if (!widget)
        return;
    if (auto* list = static_cast<HandlerList*>(g_object_get_data(G_OBJECT(widget), HANDLERS_KEY))) {
        m_blocked = *list;
        for (auto [instance, id] : m_blocked)
            g_signal_handler_block(instance, id);
    }
}

PatchScope::~PatchScope()
{
    for (auto [instance, id] : m_blocked)
        g_signal_handler_unblock(instance, id);
}

namespace {

gboolean run_job(gpointer data)
{
    zub_process::ffi_guard::contain([&] {
        auto* job = static_cast<Job*>(data);
        (*job)();
    });
    return G_SOURCE_REMOVE;
}

void drop_job(gpointer data)
{
    zub_process::ffi_guard::contain([&] { delete static_cast<Job*>(data); });
}

gboolean run_tick(GtkWidget*, GdkFrameClock* clock, gpointer data)
{
    bool more = zub_process::ffi_guard::contain(false, [&] { return (*static_cast<Tick*>(data))(clock); });
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void drop_tick(gpointer data)
{
    zub_process::ffi_guard::contain([&] { delete static_cast<Tick*>(data); });
}

guint idle_at(int priority, Job job) { return g_idle_add_full(priority, &run_job, new Job(std::move(job)), &drop_job); }

} // namespace

guint add_idle(Job job) { return idle_at(G_PRIORITY_DEFAULT, std::move(job)); }

// Above the priority the toolkit's event source runs at.
guint add_idle_before_input(Job job) { return idle_at(G_PRIORITY_HIGH, std::move(job)); }

// Above the priority GTK redraws at.
guint add_idle_before_paint(Job job) { return idle_at(G_PRIORITY_HIGH_IDLE, std::move(job)); }

guint add_timeout(std::uint64_t milliseconds, Job job)
{
    if (milliseconds == 0)
        return add_idle(std::move(job));
    guint ms = milliseconds > G_MAXUINT ? G_MAXUINT : static_cast<guint>(milliseconds);
    return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &run_job, new Job(std::move(job)), &drop_job);
}

guint add_tick(GtkWidget* widget, Tick tick)
{
    return gtk_widget_add_tick_callback(widget, &run_tick, new Tick(std::move(tick)), &drop_tick);
}

void set_css(GtkWidget* widget, const std::string& css)
{
    // One provider per widget, replaced on every change.
    auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(widget), "zub-css"));
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (old)
        gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(old));
    if (css.empty()) {
        g_object_set_data(G_OBJECT(widget), "zub-css", nullptr);
        return;
    }
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.data(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_set_data_full(G_OBJECT(widget), "zub-css", provider, g_object_unref);
}

} // namespace zub_toolkit_gtk::detail

namespace zub_toolkit_gtk {

namespace {
struct SinkSlot {
    zub_spec::EventSink sink;
    bool borrowed = false;
};
// Never destroyed, as the set of live windows: the backend lets go of the
// sink as it goes, which may be while the thread's locals are destroyed.
SinkSlot& sink_slot()
{
    thread_local auto* slot = new SinkSlot();
    return *slot;
}
} // namespace

void emit(zub_spec::NodeId node, zub_spec::Event event)
{
    auto& slot = sink_slot();
    // Copy, then call outside the borrow: the sink may emit or replace itself.
    zub_spec::EventSink sink = slot.sink;
    if (!sink)
        return;
    sink(node, std::move(event));
}

void detail::emit_focus(zub_spec::NodeId node, bool gained)
{
    add_idle_before_input([node, gained] { emit(node, zub_spec::events::Focus { gained }); });
}

void detail::set_tooltip(GtkWidget* w, const char* text)
{
    if (gtk_widget_get_root(w) || !gtk_widget_get_visible(w)) {
        gtk_widget_set_tooltip_text(w, text);
        return;
    }
    // GTK asks only for shown widgets.
    gtk_widget_set_visible(w, FALSE);
    gtk_widget_set_tooltip_text(w, text);
    gtk_widget_set_visible(w, TRUE);
}

bool detail::focus_within(GtkWidget* w)
{
    GtkRoot* root = w ? gtk_widget_get_root(w) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == w || gtk_widget_is_ancestor(focus, w));
}

bool detail::focus_out_of_window(GtkRoot* root)
{
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && gtk_widget_get_root(focus) != root;
}

void detail::refocus(GtkRoot* root, GtkWidget* to)
{
    if (!root)
        return;
    if (to && gtk_widget_get_root(to) == root && gtk_widget_get_mapped(to) && gtk_widget_grab_focus(to))
        return;
    gtk_root_set_focus(root, nullptr);
}

namespace detail {
void install_sink(zub_spec::EventSink sink)
{
    auto& slot = sink_slot();
    if (slot.borrowed)
        zub_base::fatal(LOG_TARGET, "set_event_sink: the sink slot is in use");
    slot.borrowed = true;
    zub_spec::EventSink old = std::move(slot.sink);
    slot.sink = std::move(sink);
    slot.borrowed = false;
    // `old` is dropped here, after the slot is free again.
}
} // namespace detail

} // namespace zub_toolkit_gtk
