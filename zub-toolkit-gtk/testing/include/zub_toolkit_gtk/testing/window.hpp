#pragma once

// A window of the backend's own, opened for a node and shown, for tests that
// drive views directly.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/g_owned.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace zub_toolkit_gtk::testing {

inline GtkWidget* widget(const zub_spec::Handle& h)
{
    return static_cast<GtkWidget*>(Gtk::widget(h));
}

namespace detail {
inline void count_paint(GdkFrameClock*, gpointer data)
{
    ++*static_cast<int*>(data);
}
} // namespace detail

// Until the widget's window has laid out and painted a frame after this call
// (a fixed wait is not enough on a loaded machine).
inline bool wait_for_frame(GtkWidget* w)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
    if (!clock)
        return false;
    int painted = 0;
    gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(detail::count_paint), &painted);
    gtk_widget_queue_draw(w);
    bool ok = pump_until([&] { return painted > 0; });
    g_signal_handler_disconnect(clock, id);
    return ok;
}

// Ends a run that outlives the deadline with a failure, so that a test whose
// window never does what it waits for fails instead of hanging. Removed
// with the guard, so it never reaches a later test's run.
class RunDeadline {
public:
    RunDeadline(Gtk& gtk, std::chrono::seconds limit) : m_gtk(&gtk)
    {
        m_source.reset(g_timeout_add_seconds(static_cast<guint>(limit.count()), &RunDeadline::expire, this));
    }
    RunDeadline(const RunDeadline&) = delete;
    RunDeadline& operator=(const RunDeadline&) = delete;

private:
    static gboolean expire(gpointer data)
    {
        auto* self = static_cast<RunDeadline*>(data);
        self->m_source.release();
        ADD_FAILURE() << "the run outlived its deadline";
        self->m_gtk->quit_app();
        return G_SOURCE_REMOVE;
    }
    Gtk* m_gtk;
    zub_base::OwnedSourceId m_source;
};

// Runs a test step posted to the main loop; a fatal failure inside it ends the run.
template <class F>
void step_or_quit(Gtk& gtk, F&& step)
{
    std::forward<F>(step)();
    if (::testing::Test::HasFatalFailure())
        gtk.quit_app();
}

// The first widget of the type at or below `w`, depth first.
inline GtkWidget* find_widget(GtkWidget* w, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(w, type))
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = find_widget(c, type))
            return f;
    return nullptr;
}

// The titles the window's menu bar draws, left to right: what a person
// reads, which can differ from the application's menu model.
inline std::vector<std::string> drawn_menu_bar(GtkWidget* window)
{
    std::vector<std::string> out;
    GtkWidget* bar = window ? find_widget(window, GTK_TYPE_POPOVER_MENU_BAR) : nullptr;
    for (GtkWidget* item = bar ? gtk_widget_get_first_child(bar) : nullptr; item; item = gtk_widget_get_next_sibling(item))
        if (GtkWidget* label = find_widget(item, GTK_TYPE_LABEL))
            out.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    return out;
}

// The first mapped label at or below `w` that shows exactly this text.
inline GtkWidget* find_label(GtkWidget* w, std::string_view text)
{
    if (GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) && text == gtk_label_get_text(GTK_LABEL(w)))
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* f = find_label(c, text))
            return f;
    return nullptr;
}

// The colour dialog a colour button has opened, once it is on screen; null before.
inline GtkWidget* shown_color_dialog()
{
    GtkWidget* found = nullptr;
    GListModel* tops = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
        auto* w = GTK_WIDGET(g_list_model_get_item(tops, i));
        g_object_unref(w);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GTK_IS_COLOR_CHOOSER_DIALOG(w) && gtk_widget_get_mapped(w))
            found = w;
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return found;
}

// Clicks the middle of the widget.
inline bool click_center(GtkWidget* w)
{
    return click(w, gtk_widget_get_width(w) / 2.0, gtk_widget_get_height(w) / 2.0);
}

// What a backend reported, in order.
struct EventLog {
    std::vector<std::pair<zub_spec::NodeId, zub_spec::Event>> events;

    zub_spec::EventSink sink()
    {
        return [this](zub_spec::NodeId n, zub_spec::Event e) { events.emplace_back(n, std::move(e)); };
    }
    template <class T>
    std::vector<T> all(zub_spec::NodeId node = zub_spec::NodeId::none()) const
    {
        std::vector<T> out;
        for (const auto& [id, e] : events)
            if (id == node)
                if (auto* t = e.template get_if<T>())
                    out.push_back(*t);
        return out;
    }
};

// The window's root view once the window is on screen; null when it never maps.
inline zub_spec::Handle open_mapped_window(Gtk& gtk, double width, double height)
{
    zub_spec::WindowOptions options;
    options.width = width;
    options.height = height;
    zub_spec::Handle root = gtk.open_window(zub_spec::NodeId::from_parts(1, 900), options, false);
    if (!pump_until([&] { return gtk_widget_get_mapped(widget(root)); }))
        return nullptr;
    return root;
}

// A mapped window of the backend's own, with views added straight under
// its root; what they report collects in the log.
class ViewWindow : public ::testing::Test, public EventLog {
protected:
    ViewWindow(double width, double height) : m_width(width), m_height(height) {}
    void SetUp() override
    {
        root = open_mapped_window(gtk, m_width, m_height);
        ASSERT_TRUE(root);
        gtk.set_event_sink(sink());
    }
    void TearDown() override { gtk.set_event_sink(nullptr); }

    zub_spec::Handle add(std::string_view kind, const std::any& record, zub_spec::NodeId node, zub_geometry::Rect frame)
    {
        auto v = gtk.realize(kind, record, node);
        gtk.insert(root, v, 0);
        gtk.set_frame(v, frame, nullptr);
        return v;
    }
    // The window has drawn what was added, and its reports have come in.
    void settle()
    {
        ASSERT_TRUE(wait_for_frame(widget(root)));
        pump_for(std::chrono::milliseconds(50));
    }

    Gtk gtk;
    zub_spec::Handle root;

private:
    double m_width;
    double m_height;
};

} // namespace zub_toolkit_gtk::testing
