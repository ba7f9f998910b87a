#pragma once

// The GTK 4 backend: realises the engine's nodes as GTK widgets, lays them
// out at the engine's frames, reports native input through one event sink,
// and runs the application on a GtkApplication. Main thread only, except
// `post` and `post_delayed`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_geometry/geometry.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/curve.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/platform.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/toolkit.hpp>

namespace zub_toolkit_gtk {

inline constexpr std::string_view BACKEND_NAME = "linux-gtk";
inline constexpr std::string_view TOOLKIT_KEY = "gtk";
inline constexpr std::string_view LOG_TARGET = "zub_toolkit_gtk";

// The fixed answer for each capability on GTK 4.8.
zub_spec::Support capability_answer(zub_spec::Cap cap);

// ---- Keys (GDK key values and modifier masks)

// Shift 1, Ctrl (Command) 2, Alt (Option) 4, Super (Control) 8.
std::uint8_t modifier_bits(std::uint32_t gdk_state);
// The fixed name of a key that is not a character ("Enter", "F5", …).
std::optional<std::string_view> named_key(std::uint32_t keyval);
// A focusable container's rule: arrows whatever the modifiers, digits only
// without Ctrl, Alt or Super; none for anything else.
std::optional<std::string> key_name(std::uint32_t keyval, std::uint32_t gdk_state);

// A shortcut as GTK shows it ("Ctrl+T", "Shift+Ctrl+Z"): Command is Ctrl,
// Option is Alt, Control is Super. Empty for a key GTK cannot name.
std::string shortcut_text(const zub_spec::Shortcut& shortcut);

// Reports one event to the sink installed on this thread; dropped without one.
// The sink may emit again or install another sink while it runs.
void emit(zub_spec::NodeId node, zub_spec::Event event);

// The label a kind that nothing can render shows: "⟨" kind "⟩".
std::string placeholder_text(std::string_view kind);

// The name of the default display's GL where a rasteriser on the CPU draws
// it (the windows then draw with cairo), none where GL is on a GPU or missing.
// Asked once GTK has started. Main thread only.
const std::optional<std::string>& software_gl();

// Held by a page loading in a window of the start: the work the start leaves
// for after its first frames (building the menu bar's menus) waits until no
// such page is loading, so that it does not land between the window's first
// frame and the page's. A key or a press builds the menus at once all the
// same. Main thread only.
class StartHold {
public:
    StartHold();
    ~StartHold();
    StartHold(const StartHold&) = delete;
    StartHold& operator=(const StartHold&) = delete;
};

// ---- One instance per application id

// How the first instance's own launch takes a launch option: as a plain
// launch, whose main window is new anyway, or through the option's opener,
// which runs before the main window is built, so that the main window is the
// one it asks for.
enum class FirstLaunch { MainWindow, Opener };

// A command-line option ("--{name}") that opens what a launch names in a
// window of its kind; `open` runs on the main thread of the running instance.
struct LaunchOption {
    std::string name;
    FirstLaunch first_launch = FirstLaunch::MainWindow;
    std::function<void(std::vector<std::string>)> open;
};

struct Instance {
    // The GApplication id: one process per id on the session bus.
    std::string id;
    // The desktop entry's name: the windows' class and icon name.
    std::string desktop_id;
    std::vector<LaunchOption> options;
};

// Called before the backend is made: when another process runs under the
// instance's id, hands it what the command line names and answers true, and
// the caller ends. Nothing of GTK starts for that, no display is opened.
// False when no process owns the id or the session bus cannot tell; the
// backend's `run` then takes the id (or hands over itself, should another
// launch have taken it in between).
bool hand_over_to_running(const Instance& instance);

class Gtk final : public zub_spec::Toolkit, public zub_spec::Platform {
public:
    // Initialises GTK; stops the process when called off the main thread.
    Gtk();
    ~Gtk() override;
    Gtk(const Gtk&) = delete;
    Gtk& operator=(const Gtk&) = delete;

    zub_spec::Registry& renderers();
    // Before `run`: a launch while another process runs under the id hands
    // that process what its command line names (new tabs of the focused
    // window, or an option's window) and returns from `run` without a window.
    // Without it every process is an application of its own.
    void set_instance(Instance instance);
    const std::string& application_name() const;
    // The main window's root view once `run` has made it.
    zub_spec::Handle main_content() const;
    // The GtkWidget behind a handle of this backend (null for another's).
    static void* widget(const zub_spec::Handle& view);

    // Moves the view's frame to `frame` over `duration_ms` along the curve,
    // after `delay_ms`, one step per display frame; with reduced motion it
    // jumps to the end. `set_frame` with an animation comes here.
    void animate_frame(const zub_spec::Handle& view, zub_geometry::Rect frame, const zub_spec::Curve& curve,
                       std::uint32_t duration_ms, std::uint32_t delay_ms = 0);

    // ---- Platform

    void run(zub_spec::Toolkit& toolkit, const zub_spec::WindowOptions& options, LaunchHandler on_launch) override;
    void post(Job job) override;
    void post_delayed(std::uint64_t milliseconds, Job job) override;
    std::vector<std::string> locale_hints() override;

    // ---- Toolkit

    zub_spec::Handle realize(std::string_view kind, const std::any& props, zub_spec::NodeId node) override;
    void update(const zub_spec::Handle& view, std::string_view kind, const std::any& patch,
                const zub_spec::AnimSpec* animation) override;
    void insert(const zub_spec::Handle& parent, const zub_spec::Handle& child, std::size_t index) override;
    void move_child(const zub_spec::Handle& parent, const zub_spec::Handle& child, std::size_t index) override;
    void remove(const zub_spec::Handle& parent, const zub_spec::Handle& child) override;
    void release(const zub_spec::Handle& view) override;
    void release_piece(std::string_view kind, const zub_spec::Handle& view) override;
    zub_spec::Handle adopt(void* native_view) override;

    zub_geometry::Size measure(const zub_spec::Handle& view, std::string_view kind,
                               zub_spec::Proposal proposal) override;
    std::optional<double> first_baseline(const zub_spec::Handle& view, std::string_view kind, double width,
                                         double height) override;
    void set_frame(const zub_spec::Handle& view, zub_geometry::Rect frame,
                   const zub_spec::AnimSpec* animation) override;
    void set_scroll_content(const zub_spec::Handle& scroll, double width, double height) override;
    void scroll_to(const zub_spec::Handle& view, zub_geometry::Rect rect) override;
    void request_frame(const zub_spec::Handle& view, zub_spec::FrameCallback callback) override;
    void replay(const zub_spec::Handle& canvas, zub_spec::DisplayList ops, double width, double height) override;

    void focus(const zub_spec::Handle& view, zub_spec::NodeId node, bool focused) override;
    void set_focusable(const zub_spec::Handle& view, zub_spec::NodeId node, bool focusable) override;
    void set_a11y(const zub_spec::Handle& view, const zub_spec::A11yProps& props) override;
    void announce(std::string_view text, bool high) override;
    zub_spec::NativeReading read_native(const zub_spec::Handle& view) override;
    zub_spec::Modifiers modifiers() override;

    void set_event_sink(zub_spec::EventSink sink) override;
    void enable_gesture(const zub_spec::Handle& view, zub_spec::NodeId node, zub_spec::GestureKind kind) override;
    void set_cursor(const zub_spec::Handle& view, const zub_spec::Cursor& cursor) override;
    void set_opacity(const zub_spec::Handle& view, double opacity) override;
    void set_transform(const zub_spec::Handle& view, const zub_geometry::Transform& transform,
                       std::optional<zub_geometry::Point> anchor) override;
    void set_selectable(const zub_spec::Handle& view, bool selectable) override;
    void set_input_traits(const zub_spec::Handle& view, const zub_spec::InputTraits& traits) override;
    void set_drag_region(const zub_spec::Handle& view, bool moves_window) override;
    void set_drag_source(const zub_spec::Handle& view, zub_spec::DragSource source) override;
    void set_drop_target(const zub_spec::Handle& view, const zub_spec::transfer::Target& target) override;
    void set_context_menu(const zub_spec::Handle& view, zub_spec::NodeId node,
                          std::vector<zub_spec::MenuItem> items) override;
    void set_context_menu_fn(const zub_spec::Handle& view, zub_spec::NodeId node,
                             zub_spec::MenuBuilder builder) override;
    void set_button_menu(const zub_spec::Handle& view, zub_spec::NodeId node, zub_spec::MenuBuilder builder) override;
    void set_presented(const zub_spec::Handle& view, bool presented) override;
    void attach_refresh(const zub_spec::Handle& scroll, zub_spec::NodeId node) override;
    bool toggle_sidebar(const zub_spec::Handle& view) override;

    void attach_list(const zub_spec::Handle& list, zub_spec::ListSource source) override;
    void attach_tree(const zub_spec::Handle& tree, zub_spec::TreeSource source) override;

    zub_spec::Support capability(zub_spec::Cap cap) override;
    bool native_back() override;
    void set_system_back(bool available) override;
    void defer_system_gestures(bool defer) override;
    void set_route(std::string_view route) override;

    zub_spec::Handle open_window(zub_spec::NodeId root, const zub_spec::WindowOptions& options,
                                 bool auxiliary) override;
    void apply_window(const zub_spec::Handle& root, const zub_spec::WindowSetting& setting) override;
    void close_window(const zub_spec::Handle& root) override;
    void focus_window(const zub_spec::Handle& root) override;
    std::optional<zub_geometry::Rect> window_frame(const zub_spec::Handle& root) override;
    void fit_window(const zub_spec::Handle& root, double width, double height) override;
    void set_window_title(const zub_spec::Handle& root, std::string_view title) override;
    void group_windows(const std::vector<zub_spec::Handle>& roots) override;
    std::vector<zub_spec::Handle> window_tab_order(const zub_spec::Handle& root) override;
    std::vector<zub_spec::Monitor> monitors() override;
    bool native_window_tabs() override;
    bool native_document_tabs() override;
    void quit_app() override;
    void set_keep_running(bool keep_running) override;
    bool ui_idle() override;

    void set_app_menu(const std::vector<zub_spec::MenuItem>& menu_bar) override;
    void set_dock_menu(const std::vector<zub_spec::MenuItem>& items) override;
    void edit_toolbar(const zub_spec::Handle& root, const std::vector<zub_spec::ToolbarOp>& ops) override;
    void update_toolbar(const zub_spec::Handle& root, const zub_spec::ToolbarPatch& patch) override;
    void set_status_items(const std::vector<zub_spec::StatusItemSpec>& items) override;
    void set_app_progress(zub_spec::ProgressState state, double value) override;
    void set_app_badge(const zub_spec::Badge& badge) override;
    void set_dock_visible(bool visible) override;
    void set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>& shortcuts) override;
    void set_undo_state(const zub_spec::UndoState& state) override;
    void set_edit_state(zub_spec::EditState state) override;

    void present(std::uint64_t presentation, const zub_spec::PresentSpec& spec) override;
    void present_over(const zub_spec::Handle& view, std::uint64_t presentation,
                      const zub_spec::PresentSpec& spec) override;
    void dismiss(std::uint64_t presentation) override;
    bool share(const zub_spec::ShareSpec& spec) override;
    bool share_support() override;
    void open_url(std::string_view url) override;
    std::vector<zub_spec::Application> application_handlers(std::string_view url) override;
    void open_url_with_application(std::string_view url, std::string_view application,
                                   zub_spec::OpenUrlCompletion completion) override;
    bool supports_lifecycle(zub_spec::Lifecycle phase) override;

    void decode_image(std::uint64_t request, zub_spec::SharedBytes bytes) override;
    std::optional<zub_spec::BitmapInfo> image_info(zub_spec::BitmapId bitmap) override;
    zub_spec::ImageProperties image_properties(zub_spec::BitmapId bitmap) override;
    void encode_image(std::uint64_t request, zub_spec::BitmapId bitmap, zub_spec::ImageFormat format,
                      const zub_spec::EncodeOptions& options) override;
    std::vector<zub_spec::ImageFormat> encode_formats() override;
    void release_image(zub_spec::BitmapId bitmap) override;
    void render_bitmap(std::uint64_t request, zub_spec::DisplayList ops, double width, double height,
                       double scale) override;
    void render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>& pages,
                    const zub_spec::PdfInfo& info) override;
    bool window_image_support() override;
    zub_spec::SnapshotResult snapshot_window() override;
    zub_spec::SnapshotResult snapshot_window_of(const zub_spec::Handle& view) override;
    zub_spec::SnapshotResult snapshot_window_chrome() override;

    zub_spec::TextMetrics measure_text(std::string_view text, const zub_spec::TextFont& font) override;
    std::vector<zub_spec::FontFamilyInfo> font_families() override;
    zub_geometry::Color system_color(zub_spec::SystemColor role) override;
    bool dark_mode() override;
    void set_appearance(zub_spec::Appearance appearance) override;
    bool reduce_motion() override;

    struct State;

private:
    std::unique_ptr<State> m;
};

} // namespace zub_toolkit_gtk
