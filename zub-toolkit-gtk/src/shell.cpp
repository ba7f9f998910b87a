// The application side: creation, the run routine, posting, windows,
// appearance, the frame clock and tweens, and the capability table.

#include "applications.hpp"
#include "chrome.hpp"
#include "clipboard.hpp"
#include "focus_trail.hpp"
#include "heap.hpp"
#include "leak_check.hpp"
#include "instance.hpp"
#include "main_frame.hpp"
#include "menus.hpp"
#include "nav.hpp"
#include "owned.hpp"
#include "render/renderer.hpp"
#include "renderers.hpp"
#include "state.hpp"
#include "window_keys.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <gdk/x11/gdkx.h>
#include <glib-unix.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/testing/switches.hpp>
#include <zub_fonts/registration.hpp>
#include <zub_spec/anim.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/locale_hints.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::Cap;
using zub_spec::Support;

Support capability_answer(Cap cap)
{
    switch (cap) {
    case Cap::PullRefresh:
    case Cap::Pager:
    case Cap::ListSwipeActions:
    case Cap::Cover:
    case Cap::AppBadgeCount:
    case Cap::StatusItem:
    case Cap::AppProgress: return Support::Emulated;
    case Cap::PullRefreshGesture:
    case Cap::DragDeferredReceipt:
    case Cap::DragFilePromises:
    case Cap::DragExternalMove:
    case Cap::ListDelete:
    case Cap::ListEditing:
    case Cap::Lottie:
    case Cap::NavTabsAdaptive:
    case Cap::NavHeader:
    case Cap::CoverSheet:
    case Cap::StatusBarHidden:
    case Cap::TextSpellCheck:
    case Cap::AppBadgeText:
    case Cap::AppBadgeDot:
    case Cap::Announce:
    case Cap::ContentProtection:
    case Cap::WindowTabbing:
    case Cap::DockMenu:
    case Cap::WindowPosition:
    case Cap::WindowLevel:
    case Cap::WindowAppearance:
    case Cap::RequestAttention:
    case Cap::TransparentWindow:
    case Cap::WindowMaterial:
    case Cap::DockVisibility:
    case Cap::DynamicShortcuts:
    case Cap::ShareActions: return Support::Unsupported;
    default: return Support::Native;
    }
}

std::optional<Timing> timing_of(const zub_spec::AnimSpec* animation)
{
    if (!animation)
        return std::nullopt;
    return Timing { animation->curve, animation->duration_ms, animation->delay_ms };
}

// Never destroyed: the backend erases from it as it goes, and it may go while
// the thread's locals are destroyed (the engine's tree holds it, and the tree
// may be among the first of them), after a set destroyed among them.
std::set<const WindowRecord*>& live_windows()
{
    thread_local auto* live = new std::set<const WindowRecord*>();
    return *live;
}

bool detail::on_main_thread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

namespace {

bool settings_bool(const char* name)
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gboolean value = FALSE;
    g_object_get(settings, name, &value, nullptr);
    return value != FALSE;
}

void set_settings_bool(const char* name, bool value)
{
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, name, value ? TRUE : FALSE, nullptr);
}

zub_spec::WindowState state_of(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkToplevelState st = surface && GDK_IS_TOPLEVEL(surface) ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface))
                                                               : GdkToplevelState {};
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

void emit_lifecycle(zub_spec::Lifecycle phase)
{
    emit(zub_spec::NodeId::none(), zub_spec::events::LifecyclePhase { phase });
}

void appearance_changed() { zub_core::note_appearance_changed(); }
void motion_changed() { zub_core::note_motion_changed(); }

// What "System" means now: the desktop's choice, else GTK's own setting.
bool system_dark(const Gtk::State& st)
{
    std::optional<bool> desktop = st.system_appearance ? st.system_appearance->prefers_dark() : std::nullopt;
    return desktop.value_or(st.initial_dark);
}

void follow_system(Gtk::State& st)
{
    bool dark = system_dark(st);
    if (st.appearance == zub_spec::Appearance::System && settings_bool("gtk-application-prefer-dark-theme") != dark)
        set_settings_bool("gtk-application-prefer-dark-theme", dark);
    if (st.system_appearance)
        detail::follow_high_contrast(*st.system_appearance);
}

void describe(GtkWidget* w, int depth, std::string& out)
{
    graphene_rect_t bounds {};
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent && !gtk_widget_compute_bounds(w, parent, &bounds))
        bounds = {};
    out += fmt::format("{:{}}{} ({}, {}, {}, {})", "", depth * 2, G_OBJECT_TYPE_NAME(w), bounds.origin.x,
                       bounds.origin.y, bounds.size.width, bounds.size.height);
    if (auto node = slots().targets.get(key(w)))
        out += fmt::format(" node {}", node->value);
    if (GTK_IS_LABEL(w))
        out += fmt::format(" \"{}\"", gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_ENTRY(w)) {
        // A secure field's text never leaves it.
        bool secure = slots().secure_fields.get(key(w)).value_or(false);
        out += secure ? std::string(" (secure)")
                      : fmt::format(" text \"{}\"", gtk_editable_get_text(GTK_EDITABLE(w)));
        out += '\n';
        return;
    }
    out += '\n';
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        describe(c, depth + 1, out);
}

} // namespace

namespace {

// Window and page images of several MiB come and go with the frames. Left to
// itself, malloc raises the size it maps blocks from the system at to the
// largest block freed, after which such images are carved from the heaps and
// their pages stay once freed: in a thread's arena even the quiet trim cannot
// give them back. A fixed size keeps them mapped and unmapped on their own.
constexpr int MMAP_THRESHOLD = 256 * 1024;

constexpr int TRIM_THRESHOLD = 128 * 1024;

bool thresholds_are_ours() { return !zub_base::env::get("MALLOC_MMAP_THRESHOLD_"); }

void keep_large_blocks_mapped()
{
    if (thresholds_are_ours())
        heap::set_mmap_threshold(MMAP_THRESHOLD);
}

// GTK 4.8 connects a scrolled window to the settings' overlay-scrolling
// notification as it is realized, and its unrealize disconnects another
// function: each realize left a handler on the process's settings for good,
// pointing at the widget after it was gone, and every notification of the
// settings walked all of them. The handler goes as its widget is unrealized.
gboolean drop_overlay_scrolling_handler(GSignalInvocationHint*, guint n_values, const GValue* values, gpointer)
{
    GObject* object
        = n_values > 0 && G_VALUE_HOLDS_OBJECT(&values[0]) ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
    if (!object || !GTK_IS_SCROLLED_WINDOW(object))
        return TRUE;
    static const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
    static const GQuark overlay = g_quark_from_static_string("gtk-overlay-scrolling");
    if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(object)))
        g_signal_handlers_disconnect_matched(
            settings, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_DATA),
            notify, overlay, nullptr, nullptr, object);
    return TRUE;
}

void release_scrolled_windows_from_settings()
{
    static const bool hooked = [] {
        // The widget class holds its signals once it is made; kept for the process.
        g_type_class_ref(GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(g_signal_lookup("unrealize", GTK_TYPE_WIDGET), 0, &drop_overlay_scrolling_handler,
                                   nullptr, nullptr);
        return true;
    }();
    (void)hooked;
}

} // namespace

Gtk::Gtk() : m(std::make_unique<State>())
{
    if (!on_main_thread())
        zub_base::fatal(LOG_TARGET, "zub-toolkit-gtk must start on the main thread");
    keep_large_blocks_mapped();
    leak_check::init_gtk();
    release_scrolled_windows_from_settings();
    if (auto chose = render::choose_renderer())
        m->renderer_choice = chose->why;
    m->registry = zub_spec::Registry::from_list(control_renderers());
    // GTK's setting as the desktop configured it, before this process changed it.
    static const bool configured_dark = settings_bool("gtk-application-prefer-dark-theme");
    m->initial_dark = configured_dark;
    if (GdkDisplay* display = gdk_display_get_default()) {
        State* st = m.get();
        m->previous_pasteboard = zub_part_clipboard::install_pasteboard(
            std::make_shared<GdkPasteboard>(display, [st] { refresh_edit_actions(*st); }));
        m->pasteboard_installed = true;
    }
}

Gtk::~Gtk()
{
    // The sink is the caller's: what GTK notifies while the backend goes (a
    // closed window's focus leaving as the application is released) and
    // after it is gone must not reach it, since the tree that owns this
    // backend is being torn down.
    install_sink(nullptr);
    if (m->pasteboard_installed)
        zub_part_clipboard::install_pasteboard(std::move(m->previous_pasteboard));
    for (auto& rec : m->windows)
        live_windows().erase(rec.get());
    for (auto& rec : m->windows) {
        if (rec->window) {
            if (!rec->closed)
                gtk_window_destroy(rec->window);
            g_object_unref(rec->window);
        }
    }
    if (m->held && m->application)
        g_application_release(G_APPLICATION(m->application));
    if (m->application)
        g_object_unref(m->application);
}

const std::string& Gtk::application_name() const
{
    return m->application_name;
}

zub_spec::Handle Gtk::main_content() const
{
    return m->main ? m->main->root : nullptr;
}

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

namespace {

WindowRecord& make_window(Gtk::State& st, const zub_spec::WindowOptions& options, std::optional<zub_spec::NodeId> node,
                          bool auxiliary = false)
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

} // namespace

namespace {

// Building a window and loading its pages leave the heap full of freed
// pieces (parsed themes and styles, catalogs, discarded layouts) that malloc
// keeps. Once the window has painted nothing for a while, they go back to
// the system; another burst of frames arms it again.
constexpr std::uint64_t QUIET_MS = 2000;

struct QuietTrim {
    gint64 last_paint = 0;
    bool armed = false;
};

// Whether the heap keeps what frames free until a window is quiet. One for
// the process, as malloc's settings are: any window's frame sets it again.
bool heap_holding = false;

void trim_when_quiet(const std::shared_ptr<QuietTrim>& trim, std::uint64_t after_ms)
{
    add_timeout(after_ms, [trim] {
        gint64 quiet_us = g_get_monotonic_time() - trim->last_paint;
        if (quiet_us < static_cast<gint64>(QUIET_MS) * 1000) {
            trim_when_quiet(trim, QUIET_MS - static_cast<std::uint64_t>(quiet_us / 1000));
            return;
        }
        trim->armed = false;
        if (std::exchange(heap_holding, false))
            heap::set_trim_threshold(TRIM_THRESHOLD);
        heap::trim();
    });
}

// A frame's own images (the window's, the page's: several MiB each) are
// made and dropped within it. Mapped on their own, every frame faults their
// pages in afresh, which is most of what a frame costs. While a frame paints
// they come from the heap instead, and the heap keeps the freed pages for the
// next frame of the burst; the quiet trim gives them back. Blocks made between
// frames stay mapped on their own.
constexpr int FRAME_THRESHOLD = 32 * 1024 * 1024;

void heap_while_painting(GdkFrameClock* clock)
{
    if (!thresholds_are_ours())
        return;
    connect_with<void(GdkFrameClock*)>(clock, "before-paint", GConnectFlags {}, [](GdkFrameClock*) {
        if (!std::exchange(heap_holding, true))
            heap::set_trim_threshold(FRAME_THRESHOLD);
        heap::set_mmap_threshold(FRAME_THRESHOLD);
    });
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {},
                                       [](GdkFrameClock*) { heap::set_mmap_threshold(MMAP_THRESHOLD); });
}

void trim_after_painting(GtkWidget* window)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (!clock)
        return;
    auto trim = std::make_shared<QuietTrim>();
    heap_while_painting(clock);
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {}, [trim](GdkFrameClock*) {
        trim->last_paint = g_get_monotonic_time();
        if (!std::exchange(trim->armed, true))
            trim_when_quiet(trim, QUIET_MS);
    });
}

} // namespace

void Gtk::run(zub_spec::Toolkit& toolkit, const zub_spec::WindowOptions& options, LaunchHandler on_launch)
{
    m->application_name = options.name.value_or(options.title);
    g_set_application_name(m->application_name.c_str());
    if (!start_application(*m))
        return; // the running instance took this launch
    render::log_choice(m->renderer_choice);
    connect_open(*m);
    if (m->keep_running && !m->held) {
        g_application_hold(G_APPLICATION(m->application));
        m->held = true;
    }
    State* st = m.get();
    zub_spec::Toolkit* tk = &toolkit;
    auto handler = std::make_shared<LaunchHandler>(std::move(on_launch));
    // GTK emits "activate" before its loop handles any other event, so the
    // launch handler still runs before the first native event.
    connect<void(GApplication*)>(nullptr, m->application, "activate", [this, st, tk, handler, &options](GApplication*) {
        if (st->main) {
            reopen(*st); // a later launch that named nothing
            return;
        }
        auto theme = zub_base::env::get_unicode("ZUB_THEME");
        if (theme && *theme == "light") {
            set_settings_bool("gtk-application-prefer-dark-theme", false);
        } else if (theme && *theme == "dark") {
            set_settings_bool("gtk-application-prefer-dark-theme", true);
        } else if (!st->system_appearance) {
            st->system_appearance = std::make_unique<detail::SystemAppearance>([st] { follow_system(*st); });
            follow_system(*st);
        }
        zub_fonts::register_bundled_fonts();
        if (GtkSettings* settings = gtk_settings_get_default()) {
            auto appearance = [](GObject*, GParamSpec*) { add_idle([] { appearance_changed(); }); };
            connect<void(GObject*, GParamSpec*)>(nullptr, settings, "notify::gtk-application-prefer-dark-theme",
                                                 appearance);
            connect<void(GObject*, GParamSpec*)>(nullptr, settings, "notify::gtk-theme-name", appearance);
            connect<void(GObject*, GParamSpec*)>(nullptr, settings, "notify::gtk-enable-animations",
                                                 [](GObject*, GParamSpec*) { add_idle([] { motion_changed(); }); });
        }
        WindowRecord& main = make_window(*st, options, std::nullopt);
        st->main = &main;
        if (*handler) {
            LaunchHandler launch = std::move(*handler);
            launch(*tk, main.root);
        }
        install_default_menu(*st);
        // GTK 4 places windows itself (a centred window is the default
        // placement): only the size comes back.
        restore_main_frame(main);
        if (!options.hidden) {
            gtk_window_present(main.window);
            trim_after_painting(GTK_WIDGET(main.window));
            complete_menu_bar_after_start(*st, main.window);
        } else {
            complete_menu_bar(*st);
        }
        gtk_widget_queue_draw(widget_of(main.root));
        if (zub_base::env::get("ZUB_DUMP")) {
            add_timeout(2000, [this] {
                if (zub_spec::Handle root = main_content())
                    ZUB_WARN(LOG_TARGET, "{}", dump_tree(widget(root)));
            });
        }
    });
    // GIO reads the system's memory pressure; every warning level is a memory warning.
    if (GMemoryMonitor* monitor = g_memory_monitor_dup_default()) {
        connect<void(GMemoryMonitor*, GMemoryMonitorWarningLevel)>(
            nullptr, monitor, "low-memory-warning", [](GMemoryMonitor*, GMemoryMonitorWarningLevel) {
                emit_lifecycle(zub_spec::Lifecycle::DidReceiveMemoryWarning);
            });
        m->memory_monitor.reset(G_OBJECT(monitor));
    }
    connect<void(GApplication*)>(nullptr, m->application, "shutdown", [st](GApplication*) {
        if (st->main)
            save_main_frame(*st->main);
        emit_lifecycle(zub_spec::Lifecycle::WillTerminate);
        emit_lifecycle(zub_spec::Lifecycle::DidExit);
    });
    // A desktop that logs out sends SIGTERM, a terminal's Ctrl+C SIGINT: both
    // end the program as its Quit does, through the loop's own shutdown.
    auto end = [](gpointer application) -> gboolean {
        g_application_quit(G_APPLICATION(application));
        return G_SOURCE_CONTINUE;
    };
    guint term = g_unix_signal_add(SIGTERM, end, m->application);
    guint interrupt = g_unix_signal_add(SIGINT, end, m->application);
    g_application_run(G_APPLICATION(m->application), 0, nullptr);
    g_source_remove(term);
    g_source_remove(interrupt);
}

std::string dump_tree(void* widget)
{
    std::string out;
    if (widget)
        describe(GTK_WIDGET(widget), 0, out);
    return out;
}

void Gtk::post(Job job)
{
    add_idle(std::move(job));
}

void Gtk::post_delayed(std::uint64_t milliseconds, Job job)
{
    add_timeout(milliseconds, std::move(job));
}

std::vector<std::string> Gtk::locale_hints()
{
    return zub_spec::posix_locale_hints();
}

// ---- Windows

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

std::vector<zub_spec::Handle> Gtk::window_tab_order(const zub_spec::Handle&)
{
    return {};
}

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

bool Gtk::native_window_tabs()
{
    return false;
}

bool Gtk::native_document_tabs()
{
    return false;
}

void Gtk::quit_app()
{
    if (m->application)
        g_application_quit(G_APPLICATION(m->application));
}

void Gtk::set_keep_running(bool keep_running)
{
    m->keep_running = keep_running;
    if (!m->application)
        return;
    if (keep_running && !m->held) {
        g_application_hold(G_APPLICATION(m->application));
        m->held = true;
    } else if (!keep_running && m->held) {
        g_application_release(G_APPLICATION(m->application));
        m->held = false;
    }
}

// ---- Appearance and motion

bool Gtk::dark_mode()
{
    // GTK_THEME overrides GTK's settings, its variant the dark preference too.
    if (auto forced = zub_base::env::get_unicode("GTK_THEME"); forced && !forced->empty()) {
        std::string lower = *forced;
        for (char& c : lower)
            c = static_cast<char>(g_ascii_tolower(c));
        return lower.find("dark") != std::string::npos;
    }
    if (settings_bool("gtk-application-prefer-dark-theme"))
        return true;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gchar* filled = nullptr;
    g_object_get(settings, "gtk-theme-name", &filled, nullptr);
    zub_base::OwnedString theme(filled);
    if (!theme)
        return false;
    zub_base::OwnedString lower(g_ascii_strdown(theme.get(), -1));
    return std::string_view(lower.get()).find("dark") != std::string_view::npos;
}

void Gtk::set_appearance(zub_spec::Appearance appearance)
{
    m->appearance = appearance;
    switch (appearance) {
    case zub_spec::Appearance::Light: set_settings_bool("gtk-application-prefer-dark-theme", false); break;
    case zub_spec::Appearance::Dark: set_settings_bool("gtk-application-prefer-dark-theme", true); break;
    case zub_spec::Appearance::System:
        // GTK loads its theme again on every write of the setting, even one
        // that changes nothing: at start, "System" usually finds it set so.
        if (bool dark = system_dark(*m); settings_bool("gtk-application-prefer-dark-theme") != dark)
            set_settings_bool("gtk-application-prefer-dark-theme", dark);
        break;
    }
}

zub_geometry::Color Gtk::system_color(zub_spec::SystemColor role)
{
    using SC = zub_spec::SystemColor;
    bool dark = dark_mode();
    zub_geometry::Color out
        = zub_spec::system_color_fallback(role, dark ? zub_spec::Appearance::Dark : zub_spec::Appearance::Light);
    std::vector<const char*> names;
    double alpha = 1;
    switch (role) {
    case SC::Accent: names = { "accent_bg_color", "theme_selected_bg_color" }; break;
    case SC::Label: names = { "window_fg_color", "theme_fg_color" }; break;
    case SC::SecondaryLabel:
        names = { "window_fg_color", "theme_fg_color" };
        alpha = 0.55; // GTK's dim-label opacity
        break;
    case SC::WindowBackground: names = { "window_bg_color", "theme_bg_color" }; break;
    case SC::ControlBackground: names = { "view_bg_color", "theme_base_color" }; break;
    }
    auto probe = zub_base::adopt_object(GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr))));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* context = gtk_widget_get_style_context(probe.get());
    for (const char* name : names) {
        GdkRGBA rgba;
        if (gtk_style_context_lookup_color(context, name, &rgba)) {
            out = { rgba.red, rgba.green, rgba.blue, rgba.alpha * alpha };
            break;
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return out;
}

bool Gtk::reduce_motion()
{
    return !settings_bool("gtk-enable-animations");
}

// ---- Frame clock and tweens

void Gtk::request_frame(const zub_spec::Handle& view, zub_spec::FrameCallback callback)
{
    GtkWidget* w = widget_of(view);
    if (!w || !callback)
        return;
    auto& queue = m->frames[key(w)];
    if (!queue)
        queue = std::make_shared<FrameQueue>();
    queue->callbacks.push_back(std::move(callback));
    if (queue->ticking)
        return;
    queue->ticking = true;
    State* st = m.get();
    NativeHandle h = key(w);
    std::weak_ptr<FrameQueue> weak = queue;
    add_tick(w, [st, h, weak](GdkFrameClock*) {
        auto q = weak.lock();
        if (!q)
            return false;
        double stamp = zub_spec::frame_timestamp();
        auto due = std::move(q->callbacks);
        q->callbacks.clear();
        std::vector<zub_spec::FrameCallback> again;
        for (auto& cb : due) {
            if (cb(stamp))
                again.push_back(std::move(cb));
        }
        for (auto& cb : again)
            q->callbacks.push_back(std::move(cb));
        if (q->callbacks.empty()) {
            q->ticking = false;
            st->frames.erase(h);
            return false;
        }
        return true;
    });
}

void forget_frames(Gtk::State& state, GtkWidget* widget)
{
    state.frames.erase(key(widget));
    state.tweens.erase(key(widget));
}

void stop_tween(Gtk::State& state, GtkWidget* widget)
{
    state.tweens.erase(key(widget));
    slots().shown_frames.take(key(widget));
}

void Gtk::animate_frame(const zub_spec::Handle& view, zub_geometry::Rect to, const zub_spec::Curve& curve,
                        std::uint32_t duration_ms, std::uint32_t delay_ms)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    auto from = placed_frame(w);
    stop_tween(*m, w);
    slots().base_frames.insert(key(w), to);
    GtkWidget* parent = gtk_widget_get_parent(w);
    bool jump = !from || reduce_motion() || zub_core::testing::forced_reduce_motion() || !gtk_widget_get_mapped(w) || *from == to
        || (duration_ms == 0 && !std::holds_alternative<zub_spec::curve::Spring>(curve.form));
    if (jump) {
        if (parent)
            gtk_widget_queue_allocate(parent);
        return;
    }
    std::uint64_t generation = m->next_tween++;
    m->tweens[key(w)] = generation;
    slots().shown_frames.insert(key(w), *from);
    State* st = m.get();
    NativeHandle h = key(w);
    zub_geometry::Rect start_rect = *from;
    double duration = duration_ms / 1000.0;
    double delay = delay_ms / 1000.0;
    auto started = std::make_shared<std::optional<gint64>>();
    add_tick(w, [st, h, w, generation, start_rect, to, curve, duration, delay, started](GdkFrameClock* clock) {
        auto it = st->tweens.find(h);
        if (it == st->tweens.end() || it->second != generation)
            return false;
        gint64 now = gdk_frame_clock_get_frame_time(clock);
        if (!*started)
            *started = now;
        double t = std::max(static_cast<double>(now - **started) / 1e6 - delay, 0.0);
        bool done = curve.is_settled(t, duration);
        double f = done ? 1.0 : curve.fraction(t, duration);
        auto lerp = [f](double a, double b) { return a + (b - a) * f; };
        zub_geometry::Rect shown { lerp(start_rect.x, to.x), lerp(start_rect.y, to.y),
                                   lerp(start_rect.width, to.width), lerp(start_rect.height, to.height) };
        if (done) {
            st->tweens.erase(h);
            slots().shown_frames.take(h);
        } else {
            slots().shown_frames.insert(h, shown);
        }
        if (GtkWidget* p = gtk_widget_get_parent(w))
            gtk_widget_queue_allocate(p);
        return !done;
    });
}

} // namespace zub_toolkit_gtk
