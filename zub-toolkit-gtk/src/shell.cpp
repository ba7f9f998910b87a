// The application side: creation, the run routine, posting and the
// capability table.

#include "applications.hpp"
#include "clipboard.hpp"
#include "heap_painting.hpp"
#include "instance.hpp"
#include "leak_check.hpp"
#include "main_frame.hpp"
#include "menus.hpp"
#include "render/renderer.hpp"
#include "renderers.hpp"
#include "shell_appearance.hpp"
#include "state.hpp"

#include <glib-unix.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_base/log.hpp>
#include <zub_base/panic.hpp>
#include <zub_fonts/registration.hpp>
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

bool detail::on_main_thread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

namespace {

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
    zub_base::OwnedSourceId term(g_unix_signal_add(SIGTERM, end, m->application));
    zub_base::OwnedSourceId interrupt(g_unix_signal_add(SIGINT, end, m->application));
    g_application_run(G_APPLICATION(m->application), 0, nullptr);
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

} // namespace zub_toolkit_gtk
