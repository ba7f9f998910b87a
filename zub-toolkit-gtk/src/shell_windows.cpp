// The application's windows: making them, their size and state, the
// settings the engine applies to them, and the monitors they show on.

#include "chrome.hpp"
#include "focus_trail.hpp"
#include "main_frame.hpp"
#include "menus.hpp"
#include "nav.hpp"
#include "state.hpp"
#include "window_keys.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

// Never destroyed: the backend erases from it as it goes, and it may go while
// the thread's locals are destroyed (the engine's tree holds it, and the tree
// may be among the first of them), after a set destroyed among them.
std::set<const WindowRecord*>& live_windows()
{
    thread_local auto* live = new std::set<const WindowRecord*>();
    return *live;
}

namespace {

zub_spec::WindowState state_of(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkToplevelState st
        = surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState {};
    if (st & GDK_TOPLEVEL_STATE_MINIMIZED)
        return zub_spec::WindowState::Minimized;
    if (gtk_window_is_fullscreen(window))
        return zub_spec::WindowState::Fullscreen;
    if (gtk_window_is_maximized(window))
        return zub_spec::WindowState::Maximized;
    return zub_spec::WindowState::Normal;
}

std::string_view state_name(zub_spec::WindowState s)
{
    switch (s) {
    case zub_spec::WindowState::Normal: return "Normal";
    case zub_spec::WindowState::Minimized: return "Minimized";
    case zub_spec::WindowState::Maximized: return "Maximized";
    case zub_spec::WindowState::Fullscreen: return "Fullscreen";
    }
    return "Normal";
}

void report_state(WindowRecord& rec)
{
    auto now = state_of(rec.window);
    if (now == rec.last_state)
        return;
    rec.last_state = now;
    ZUB_DEBUG(LOG_TARGET, "gtk: window state now {}", state_name(now));
    emit(rec.node.value_or(zub_spec::NodeId::none()), zub_spec::events::WindowStateChanged { now });
}

} // namespace

WindowRecord* window_of(Gtk::State& state, const zub_spec::Handle& root)
{
    GtkWidget* w = widget_of(root);
    for (auto& rec : state.windows) {
        if (widget_of(rec->root) == w)
            return rec.get();
    }
    return nullptr;
}

void close_windows_of(Gtk::State& state, GtkWidget* root)
{
    for (auto& rec : state.windows) {
        if (widget_of(rec->root) == root && !rec->closed && rec.get() != state.main) {
            rec->closed = true;
            gtk_window_destroy(rec->window);
        }
    }
}

namespace {

// The height GTK gives the title and menu bars above the content at this
// width, found as its window allocation finds it.
int bars_height(GtkWindow* window, int width)
{
    int extra = 0;
    GtkWidget* title = gtk_window_get_titlebar(window);
    if (title && gtk_widget_get_visible(title) && gtk_widget_get_child_visible(title)
        && gtk_window_get_decorated(window) && !gtk_window_is_fullscreen(window)) {
        int natural = 0;
        gtk_widget_measure(title, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
        extra += natural;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(window)); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_POPOVER_MENU_BAR(c) && gtk_widget_get_visible(c)) {
            int minimum = 0;
            gtk_widget_measure(c, GTK_ORIENTATION_VERTICAL, width, &minimum, nullptr, nullptr, nullptr);
            extra += minimum;
        }
    }
    return extra;
}

// What the window's own style puts between its edge and the bars: the frame
// it draws itself where no compositor draws shadows. Its margin is not in
// the default size, which GTK extends by the shadows.
GtkBorder frame_of(GtkWindow* window)
{
    GtkBorder border {};
    GtkBorder padding {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
    gtk_style_context_get_border(style, &border);
    gtk_style_context_get_padding(style, &padding);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return { static_cast<gint16>(border.left + padding.left), static_cast<gint16>(border.right + padding.right),
             static_cast<gint16>(border.top + padding.top), static_cast<gint16>(border.bottom + padding.bottom) };
}

} // namespace

void size_content(WindowRecord& r, int width, int height)
{
    GtkWidget* root = widget_of(r.root);
    int root_w = root ? gtk_widget_get_width(root) : 0;
    int root_h = root ? gtk_widget_get_height(root) : 0;
    if (root_w <= 0 || root_h <= 0) {
        // Not laid out yet: the bars are measured as GTK will allocate them, so
        // that the first frame already has the content at its size. What they
        // cannot tell (a frame around the window) the first allocation corrects.
        r.pending_content = std::pair { width, height };
        GtkBorder frame = frame_of(r.window);
        gtk_window_set_default_size(r.window, width + frame.left + frame.right,
                                    height + bars_height(r.window, width) + frame.top + frame.bottom);
        return;
    }
    r.pending_content.reset();
    // The default size is the whole surface's: the bars and, with client-side
    // decorations, the frame around the window, which its allocation leaves out.
    int default_w = 0, default_h = 0;
    gtk_window_get_default_size(r.window, &default_w, &default_h);
    int extra_w = std::max(default_w - root_w, 0);
    int extra_h = std::max(default_h - root_h, 0);
    gtk_window_set_default_size(r.window, width + extra_w, height + extra_h);
}

WindowRecord& make_window(Gtk::State& st, const zub_spec::WindowOptions& options, std::optional<zub_spec::NodeId> node,
                          bool auxiliary)
{
    GtkWidget* window = st.application ? gtk_application_window_new(st.application) : gtk_window_new();
    g_object_ref(window);
    // A window opened after the menu bar was installed shows it too, unless
    // it is an auxiliary one (settings, About): on Linux those carry no menu bar.
    if (st.application && gtk_application_get_menubar(st.application) && !auxiliary)
        gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
    // GTK makes the bar of a window once it shows; it takes the language's direction then.
    if (!auxiliary) {
        connect<void(GtkWidget*)>(nullptr, window, "map", [](GtkWidget* w) { mirror_menu_bar(GTK_WINDOW(w)); });
        if (st.application)
            complete_menu_bar_on_input(st, GTK_WINDOW(window));
    } else if (st.application) {
        own_auxiliary_keys(GTK_WINDOW(window));
    }
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    int width = static_cast<int>(std::lround(std::max(options.width, 1.0)));
    int height = static_cast<int>(std::lround(std::max(options.height, 1.0)));
    gtk_window_set_resizable(GTK_WINDOW(window), options.resizable);

    // The title bar a toolbar will use: GTK wants it before the window is
    // realised, and hidden it draws nothing.
    GtkWidget* header = gtk_header_bar_new();
    gtk_widget_set_visible(header, FALSE);
    gtk_window_set_titlebar(GTK_WINDOW(window), header);

    GtkWidget* root = flipped_new();
    attach_container_input(root);
    if (options.min_size)
        gtk_widget_set_size_request(root, static_cast<int>(std::lround(options.min_size->width)),
                                    static_cast<int>(std::lround(options.min_size->height)));
    // Covers are layers over the root view.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), root);
    gtk_window_set_child(GTK_WINDOW(window), overlay);
    install_cover_escape(GTK_WINDOW(window));

    auto rec = std::make_unique<WindowRecord>();
    rec->window = GTK_WINDOW(window);
    rec->auxiliary = auxiliary;
    rec->root = wrap(root);
    rec->node = node;
    rec->reported_width = width;
    rec->reported_height = height;
    WindowRecord* r = rec.get();
    apply_chrome(*r, options.chrome);
    apply_window_look(r->window, options.shadow, options.backdrop);
    size_content(*r, width, height);
    live_windows().insert(r);
    st.windows.push_back(std::move(rec));
    Gtk::State* state = &st;

    // The content size goes to the engine after the allocation that found it.
    observe_size(root, [r](int w, int h) {
        if (auto wanted = r->pending_content; wanted && (w != wanted->first || h != wanted->second)) {
            // Resized outside the allocation; the corrected size comes with the next one.
            add_idle([r] {
                if (live_windows().contains(r) && r->pending_content)
                    size_content(*r, r->pending_content->first, r->pending_content->second);
            });
            return;
        }
        r->pending_content.reset();
        if (w == r->reported_width && h == r->reported_height)
            return;
        r->reported_width = w;
        r->reported_height = h;
        main_frame_changed(*r, w, h);
        add_idle([r, w, h] {
            // The window may be gone (with its backend) by the time this runs.
            if (!live_windows().contains(r))
                return;
            emit(r->node.value_or(zub_spec::NodeId::none()),
                 zub_spec::events::WindowResized { static_cast<double>(w), static_cast<double>(h) });
            report_state(*r);
        });
    });
    // On Wayland GTK names a window by the instance's id, which differs per
    // profile; the shell matches windows to the desktop entry by its name.
    // GTK sends its name when the window first shows, so ours follows that.
    if (st.instance && !st.instance->desktop_id.empty() && st.instance->desktop_id != st.instance->id) {
        connect_with<void(GtkWidget*)>(
            window, "map", G_CONNECT_AFTER, [desktop_id = st.instance->desktop_id](GtkWidget* w) {
                GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
                if (surface && GDK_IS_WAYLAND_TOPLEVEL(surface))
                    gdk_wayland_toplevel_set_application_id(GDK_TOPLEVEL(surface), desktop_id.c_str());
            });
    }
    connect<gboolean(GtkWindow*)>(root, window, "close-request", [state, r](GtkWindow*) {
        if (r->node) {
            emit(*r->node, zub_spec::events::WindowClosing {});
        } else if (state->keep_running) {
            emit(zub_spec::NodeId::none(), zub_spec::events::WindowClosing {});
        } else if (state->application) {
            g_application_quit(G_APPLICATION(state->application));
        }
        r->closed = true;
        return gboolean { FALSE };
    });
    connect<void(GObject*, GParamSpec*)>(root, window, "notify::is-active", [r](GObject* object, GParamSpec*) {
        bool active = gtk_window_is_active(GTK_WINDOW(object)) != FALSE;
        if (r->node)
            emit(*r->node, zub_spec::events::WindowKey { active });
        else
            emit_lifecycle(active ? zub_spec::Lifecycle::DidBecomeActive : zub_spec::Lifecycle::WillResignActive);
    });
    connect<void(GObject*, GParamSpec*)>(root, window, "notify::focus-widget", [state](GObject* object, GParamSpec*) {
        remember_focus(GTK_WINDOW(object));
        refresh_edit_actions(*state);
    });
    connect<void(GObject*, GParamSpec*)>(root, window, "notify::maximized",
                                         [r](GObject*, GParamSpec*) { report_state(*r); });
    connect<void(GObject*, GParamSpec*)>(root, window, "notify::fullscreened",
                                         [r](GObject*, GParamSpec*) { report_state(*r); });
    connect<void(GtkWidget*)>(root, window, "realize", [r, root](GtkWidget* w) {
        // The bars are all in place by now, before GTK sizes the window to show it.
        if (auto wanted = r->pending_content)
            size_content(*r, wanted->first, wanted->second);
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
        if (surface)
            connect<void(GObject*, GParamSpec*)>(root, surface, "notify::state",
                                                 [r](GObject*, GParamSpec*) { report_state(*r); });
        watch_x11_window(*r);
    });
    connect<void(GtkWidget*)>(root, window, "unrealize", [r](GtkWidget*) { unwatch_x11_window(*r); });
    return *r;
}

zub_spec::Handle Gtk::open_window(zub_spec::NodeId root, const zub_spec::WindowOptions& options, bool auxiliary)
{
    WindowRecord& rec = make_window(*m, options, root.is_none() ? std::nullopt : std::optional(root), auxiliary);
    if (!options.hidden)
        gtk_window_present(rec.window);
    return rec.root;
}

void Gtk::apply_window(const zub_spec::Handle& root, const zub_spec::WindowSetting& setting)
{
    WindowRecord* rec = window_of(*m, root);
    if (!rec || rec->closed)
        return;
    GtkWindow* win = rec->window;
    using WS = zub_spec::WindowSetting;
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, WS::ShowState>) {
                auto current = state_of(win);
                if (current == s.state)
                    return;
                if (current == zub_spec::WindowState::Fullscreen) {
                    gtk_window_unfullscreen(win); // a first request only leaves full screen
                    return;
                }
                if (current == zub_spec::WindowState::Minimized)
                    gtk_window_present(win);
                if (current == zub_spec::WindowState::Maximized) {
                    if (s.state == zub_spec::WindowState::Minimized) {
                        gtk_window_minimize(win);
                        return;
                    }
                    gtk_window_unmaximize(win);
                }
                switch (s.state) {
                case zub_spec::WindowState::Minimized: gtk_window_minimize(win); break;
                case zub_spec::WindowState::Maximized: gtk_window_maximize(win); break;
                case zub_spec::WindowState::Fullscreen: gtk_window_fullscreen(win); break;
                case zub_spec::WindowState::Normal: break;
                }
            } else if constexpr (std::is_same_v<T, WS::PlaceFrame>) {
                // Sizes only: GTK 4 cannot position windows.
                if (s.content_size)
                    size_content(*rec, static_cast<int>(std::lround(s.content_size->width)),
                                 static_cast<int>(std::lround(s.content_size->height)));
            } else if constexpr (std::is_same_v<T, WS::SizeLimits>) {
                auto min = s.min.value_or(zub_spec::WindowSize { 0, 0 });
                gtk_widget_set_size_request(widget_of(rec->root), static_cast<int>(std::lround(min.width)),
                                            static_cast<int>(std::lround(min.height)));
            } else if constexpr (std::is_same_v<T, WS::Resizable>) {
                gtk_window_set_resizable(win, s.on);
            } else if constexpr (std::is_same_v<T, WS::Closable>) {
                gtk_window_set_deletable(win, s.on);
            } else if constexpr (std::is_same_v<T, WS::Visible>) {
                if (s.on)
                    gtk_window_present(win);
                else
                    gtk_widget_set_visible(GTK_WIDGET(win), FALSE);
            } else if constexpr (std::is_same_v<T, WS::Chrome>) {
                apply_chrome(*rec, s.style);
            }
            // Content protection, levels, workspaces, per-window appearance,
            // attention and taskbar exclusion have no GTK 4 means.
        },
        setting.value);
}

// The main window too: closed as the user's close does, it ends the
// application unless it keeps running, instead of staying open while the
// window service counts its close as asked.
void Gtk::close_window(const zub_spec::Handle& root)
{
    WindowRecord* rec = window_of(*m, root);
    if (rec && !rec->closed)
        gtk_window_close(rec->window);
}

void Gtk::focus_window(const zub_spec::Handle& root)
{
    WindowRecord* rec = window_of(*m, root);
    if (rec && rec != m->main && !rec->closed)
        gtk_window_present(rec->window);
}

std::optional<zub_geometry::Rect> Gtk::window_frame(const zub_spec::Handle& root)
{
    WindowRecord* rec = window_of(*m, root);
    if (!rec)
        return std::nullopt;
    int w = gtk_widget_get_width(GTK_WIDGET(rec->window));
    int h = gtk_widget_get_height(GTK_WIDGET(rec->window));
    if (w <= 0 || h <= 0)
        gtk_window_get_default_size(rec->window, &w, &h);
    // No positions on GTK 4: the frame is placed at the desktop's origin.
    return zub_geometry::Rect { 0, 0, static_cast<double>(w), static_cast<double>(h) };
}

void Gtk::fit_window(const zub_spec::Handle& root, double width, double height)
{
    WindowRecord* rec = window_of(*m, root);
    if (!rec || rec == m->main || rec->closed)
        return;
    int w = static_cast<int>(std::lround(width));
    int h = static_cast<int>(std::lround(height));
    size_content(*rec, w, h);
    // A window that cannot be resized takes its content's natural size, not
    // its default size: the content asks for the fitted size itself.
    if (GtkWidget* content = widget_of(rec->root))
        gtk_widget_set_size_request(content, w, h);
    gtk_window_set_resizable(rec->window, FALSE);
}

void Gtk::set_window_title(const zub_spec::Handle& root, std::string_view title)
{
    if (WindowRecord* rec = window_of(*m, root))
        gtk_window_set_title(rec->window, std::string(title).c_str());
}

void Gtk::group_windows(const std::vector<zub_spec::Handle>&) { }

std::vector<zub_spec::Handle> Gtk::window_tab_order(const zub_spec::Handle&) { return {}; }

std::vector<zub_spec::Monitor> Gtk::monitors()
{
    std::vector<zub_spec::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return out;
    GListModel* list = gdk_display_get_monitors(display);
    guint n = g_list_model_get_n_items(list);
    for (guint i = 0; i < n; ++i) {
        auto held = zub_base::adopt_object(static_cast<GdkMonitor*>(g_list_model_get_item(list, i)));
        GdkMonitor* monitor = held.get();
        GdkRectangle geometry {};
        gdk_monitor_get_geometry(monitor, &geometry);
        GdkRectangle visible = geometry;
        if (GDK_IS_X11_MONITOR(monitor))
            gdk_x11_monitor_get_workarea(monitor, &visible);
        auto rect = [](const GdkRectangle& r) {
            return zub_geometry::Rect { static_cast<double>(r.x), static_cast<double>(r.y),
                                        static_cast<double>(r.width), static_cast<double>(r.height) };
        };
        const char* name = gdk_monitor_get_model(monitor);
        const char* connector = gdk_monitor_get_connector(monitor);
        out.push_back(zub_spec::Monitor { std::to_string(i), name ? name : (connector ? connector : ""), rect(geometry),
                                          rect(visible), static_cast<double>(gdk_monitor_get_scale_factor(monitor)),
                                          i == 0 });
    }
    return out;
}

bool Gtk::native_window_tabs() { return false; }

bool Gtk::native_document_tabs() { return false; }

} // namespace zub_toolkit_gtk
