#pragma once

// The backend value's own state: windows, the application, renderers and
// the frame and tween bookkeeping that lives per widget.

#include "internal.hpp"
#include "system_appearance.hpp"

#include <map>
#include <memory>
#include <set>

#include <zub_base/g_object.hpp>
#include <zub_part_clipboard/pasteboard.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/shell.hpp>

namespace zub_toolkit_gtk {

struct WindowRecord {
    GtkWindow* window = nullptr; // one reference owned here
    zub_spec::Handle root;
    std::optional<zub_spec::NodeId> node; // none for the main window
    zub_spec::WindowState last_state = zub_spec::WindowState::Normal;
    int reported_width = 0;
    int reported_height = 0;
    // A content size asked for before the window had laid out its title and
    // menu bars; the first allocation adds their extent to it.
    std::optional<std::pair<int, int>> pending_content;
    bool closed = false;
    // The main window's remembered frame: its last content size while neither
    // maximized nor full screen, and the count of changes not yet kept.
    bool remembers_frame = false;
    std::optional<std::pair<int, int>> normal_content;
    std::uint64_t frame_changes = 0;
    bool auxiliary = false; // a settings or About window, which shows no menu bar
};

struct FrameQueue {
    std::vector<zub_spec::FrameCallback> callbacks;
    bool ticking = false;
};

struct Gtk::State {
    zub_spec::Registry registry;
    std::string application_name = "Zub";
    GtkApplication* application = nullptr;
    std::vector<std::unique_ptr<WindowRecord>> windows; // the main window first once made
    WindowRecord* main = nullptr;
    bool keep_running = false;
    bool held = false;
    bool initial_dark = false; // GTK's own setting, when the desktop states no preference
    zub_spec::Appearance appearance = zub_spec::Appearance::System;
    std::unique_ptr<detail::SystemAppearance> system_appearance;
    std::map<detail::NativeHandle, std::shared_ptr<FrameQueue>> frames;
    std::map<detail::NativeHandle, std::uint64_t> tweens; // widget → running tween's generation
    std::uint64_t next_tween = 1;
    std::vector<std::string> announcements;
    std::shared_ptr<zub_part_clipboard::Pasteboard> previous_pasteboard; // put back when the backend goes
    bool pasteboard_installed = false;
    std::uint64_t next_bar = 1; // numbers the toolbars, "zub.toolbar.{n}"
    std::optional<Instance> instance;
    std::string renderer_choice; // why the renderer was chosen, logged when the loop starts
    zub_base::GObjectRef<GObject> memory_monitor; // kept for its warnings while the loop runs
};

// What an animation asks of a frame change.
struct Timing {
    zub_spec::Curve curve;
    std::uint32_t duration_ms = 0;
    std::uint32_t delay_ms = 0;
};
// The animation's curve, duration and delay; none without an animation.
std::optional<Timing> timing_of(const zub_spec::AnimSpec* animation);

// Tells the engine of a phase of the application's life.
inline void emit_lifecycle(zub_spec::Lifecycle phase)
{
    emit(zub_spec::NodeId::none(), zub_spec::events::LifecyclePhase { phase });
}

// The records of windows whose backend still lives; posted jobs check here.
std::set<const WindowRecord*>& live_windows();
// A new window of the application, kept in `st`; an auxiliary one (settings,
// About) shows no menu bar. Its size is the content's.
WindowRecord& make_window(Gtk::State& st, const zub_spec::WindowOptions& options, std::optional<zub_spec::NodeId> node,
                          bool auxiliary = false);
void close_windows_of(Gtk::State& state, GtkWidget* root);
void forget_frames(Gtk::State& state, GtkWidget* widget);
void stop_tween(Gtk::State& state, GtkWidget* widget);
WindowRecord* window_of(Gtk::State& state, const zub_spec::Handle& root);
// Sizes the window so that its root view gets this size: the window's own
// bars (menu bar, title bar) come on top.
void size_content(WindowRecord& record, int width, int height);
// On X11, a window destroyed from outside the process closes as the user
// closes it, instead of GDK ending the process over the errors that follow.
void watch_x11_window(const WindowRecord& record);
void unwatch_x11_window(const WindowRecord& record);
// The widget tree as indented lines, for ZUB_DUMP; secure fields show no text.
std::string dump_tree(void* widget);

} // namespace zub_toolkit_gtk
