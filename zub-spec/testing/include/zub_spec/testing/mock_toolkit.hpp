#pragma once

// A recording toolkit for tests (toolkit key "mock"): it keeps every native
// view in memory, records every call, answers measurements, capabilities and
// queries as configured, and delivers results that take time (dialog answers,
// images, renders, completions) only when the test asks, the way a real
// backend reports them later through the event sink.

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/props.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/toolkit.hpp>
#include <zub_spec/transfer.hpp>

namespace zub_spec::testing {

inline constexpr std::string_view TOOLKIT_KEY = "mock";
inline constexpr std::string_view BACKEND_NAME = "mock";

// One recorded call: the operation's name, the view it addressed (0 for none),
// the node it named, and a short text of its other arguments.
struct Call {
    std::string op;
    std::uint64_t view = 0;
    NodeId node;
    std::string detail;
};

struct WindowRecord {
    WindowOptions options;
    bool auxiliary = false;
    std::string title;
    zub_geometry::Rect frame;
    WindowState state = WindowState::Normal;
    bool closed = false;
    std::vector<WindowSetting> settings;
    ToolbarMirror toolbar;
    bool has_toolbar = false;
};

// A native view of the recording toolkit.
class MockView final : public NativeView {
public:
    std::uint64_t id = 0;
    std::string kind;
    NodeId node;
    std::any props;
    bool placeholder = false; // no renderer for the kind: shown as a placeholder
    bool from_renderer = false;
    void* adopted = nullptr;

    MockView* parent = nullptr;
    std::vector<Handle> children;
    bool released = false;

    std::vector<std::any> patches; // accepted patches, in order
    std::size_t ignored_patches = 0; // of the wrong type for the kind
    std::size_t animated_updates = 0;

    zub_geometry::Rect frame;
    std::size_t frame_sets = 0;
    std::optional<zub_geometry::Size> scroll_content;
    std::optional<zub_geometry::Rect> scrolled_to;
    DisplayList display_list;
    zub_geometry::Size canvas_size;
    std::size_t replays = 0;
    std::vector<FrameCallback> frame_callbacks;

    A11yProps a11y; // the last record handed over
    bool focusable = false;
    bool focused = false;
    double opacity = 1;
    std::optional<zub_geometry::Transform> transform;
    std::optional<zub_geometry::Point> anchor;
    bool selectable = false;
    InputTraits input_traits;
    bool drag_region = false;
    DragSource drag_source;
    bool has_drop_target = false;
    std::optional<transfer::Target> drop_target;
    std::vector<MenuItem> context_menu;
    MenuBuilder context_menu_fn;
    MenuBuilder button_menu;
    bool presented = true;
    std::optional<NodeId> refresh_node;
    std::vector<GestureKind> gestures;
    Cursor cursor;
    std::optional<ListSource> list_source;
    std::optional<TreeSource> tree_source;
    // The search field a navigation node hosts, kept in step with its search
    // patches; none when the node was described without one.
    std::optional<props::SearchProps> hosted_search;
    std::size_t search_focus_requests = 0;

    // What `read_native` answers. The toolkit keeps it in step with the
    // properties and patches of the built-in controls (text, value, on state,
    // enabled); tests may change it to stand for the user's edits.
    NativeReading reading;

    std::optional<WindowRecord> window;

    // The typed properties, when they have that type.
    template <class T>
    const T* props_as() const { return std::any_cast<T>(&props); }
    template <class T>
    std::vector<T> patches_as() const
    {
        std::vector<T> out;
        for (const auto& p : patches) {
            if (const T* t = std::any_cast<T>(&p))
                out.push_back(*t);
        }
        return out;
    }
};

class MockToolkit final : public Toolkit {
public:
    MockToolkit();
    ~MockToolkit() override;

    // ---- Inspection

    static MockView& view(const Handle& handle); // a handle of another toolkit is a programming error
    // A fresh view for a renderer's `make`; realize fills in its identity.
    static Handle make_view() { return std::make_shared<MockView>(); }
    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> calls_named(std::string_view op) const;
    std::size_t count(std::string_view op) const;
    void clear_calls() { m_calls.clear(); }
    // Views realised, in order, including released ones.
    const std::vector<Handle>& views() const { return m_views; }
    // The latest view realised for the node that is not released; none when there is none.
    std::optional<Handle> view_of(NodeId node) const;
    std::vector<Handle> windows() const;

    // ---- Configuration

    Registry& renderers() { return m_registry; }
    void set_capability(Cap cap, Support support);
    // The natural size of a kind's views; renderer kinds ask their renderer.
    void set_natural_size(std::string_view kind, zub_geometry::Size size);
    void set_measure(std::function<zub_geometry::Size(const MockView&, Proposal)> measure);
    void set_baseline(std::function<std::optional<double>(const MockView&, double width, double height)> baseline);
    void set_modifiers(Modifiers modifiers) { m_modifiers = modifiers; }
    void set_text_metrics(std::function<TextMetrics(std::string_view, const TextFont&)> metrics);
    void set_font_families(std::vector<FontFamilyInfo> families) { m_families = std::move(families); }
    void set_monitors(std::vector<Monitor> monitors) { m_monitors = std::move(monitors); }
    void set_dark_mode(bool dark) { m_dark = dark; }
    void set_reduce_motion(bool reduce) { m_reduce_motion = reduce; }
    void set_ui_idle(bool idle) { m_ui_idle = idle; }
    void set_application_handlers(std::vector<Application> apps) { m_handlers = std::move(apps); }
    void set_encode_formats(std::vector<ImageFormat> formats) { m_encode_formats = std::move(formats); }
    // Renders larger than this many pixels a side answer TooLarge.
    void set_max_render_side(std::uint32_t pixels) { m_max_render_side = pixels; }
    // Paints the RGBA rows of window snapshots (transparent black without one).
    void set_snapshot_painter(std::function<void(std::uint32_t width, std::uint32_t height, Bytes& rgba)> painter)
    {
        m_snapshot_painter = std::move(painter);
    }
    void set_unsupported_lifecycle(std::vector<Lifecycle> phases) { m_unsupported_phases = std::move(phases); }
    // Reports results that take time from inside the starting call, as a
    // backend does that answers at once (a dialog with no window to carry it,
    // a decode done on the spot). Off by default.
    void set_answer_at_once(bool at_once) { m_answer_at_once = at_once; }
    // What `share_support` answers; false by default.
    void set_share_support(bool supported) { m_share_support = supported; }

    // ---- Driving it as the platform would

    // Reports an event as the backend does; dropped without a sink.
    void emit(NodeId node, Event event);
    bool has_event_sink() const { return static_cast<bool>(m_sink); }
    // Delivers the results queued by dialogs, images, renders and
    // completions, in order. Answers how many were delivered.
    std::size_t deliver_pending();
    std::size_t pending() const { return m_pending.size(); }
    // Answers a dialog that is still showing; false when there is none.
    bool answer(std::uint64_t presentation, PresentResult result);
    const PresentSpec* showing(std::uint64_t presentation) const;
    // Runs the frame callbacks of every view; those answering false stop.
    void tick_frames(double timestamp);

    // ---- Shell state as last set

    const std::vector<MenuItem>& app_menu() const { return m_app_menu; }
    const std::vector<MenuItem>& dock_menu() const { return m_dock_menu; }
    const std::vector<StatusItemSpec>& status_items() const { return m_status_items; }
    const Badge& badge() const { return m_badge; }
    std::optional<std::pair<ProgressState, double>> app_progress() const { return m_progress; }
    bool dock_visible() const { return m_dock_visible; }
    bool keep_running() const { return m_keep_running; }
    bool quit_requested() const { return m_quit; }
    const UndoState& undo_state() const { return m_undo; }
    EditState edit_state() const { return m_edit; }
    Appearance appearance() const { return m_appearance; }
    const std::vector<LauncherShortcut>& launcher_shortcuts() const { return m_launcher; }
    const std::vector<std::string>& opened_urls() const { return m_opened_urls; }
    const std::vector<std::string>& announcements() const { return m_announcements; }
    std::optional<std::string> route() const { return m_route; }
    // The last request handed to `share`, shown or not.
    const std::optional<ShareSpec>& last_share() const { return m_last_share; }
    bool system_back() const { return m_system_back; }
    const std::vector<std::vector<Handle>>& window_groups() const { return m_groups; }
    std::optional<Handle> key_window() const;
    bool bitmap_held(BitmapId id) const { return m_bitmaps.contains(id); }

    // ---- Toolkit

    Handle realize(std::string_view kind, const std::any& props, NodeId node) override;
    void update(const Handle& view, std::string_view kind, const std::any& patch, const AnimSpec* animation) override;
    void insert(const Handle& parent, const Handle& child, std::size_t index) override;
    void move_child(const Handle& parent, const Handle& child, std::size_t index) override;
    void remove(const Handle& parent, const Handle& child) override;
    void release(const Handle& view) override;
    void release_piece(std::string_view kind, const Handle& view) override;
    Handle adopt(void* native_view) override;

    zub_geometry::Size measure(const Handle& view, std::string_view kind, Proposal proposal) override;
    std::optional<double> first_baseline(const Handle& view, std::string_view kind, double width,
                                         double height) override;
    void set_frame(const Handle& view, zub_geometry::Rect frame, const AnimSpec* animation) override;
    void set_scroll_content(const Handle& scroll, double width, double height) override;
    void scroll_to(const Handle& view, zub_geometry::Rect rect) override;
    void request_frame(const Handle& view, FrameCallback callback) override;
    void replay(const Handle& canvas, DisplayList ops, double width, double height) override;

    void focus(const Handle& view, NodeId node, bool focused) override;
    void set_focusable(const Handle& view, NodeId node, bool focusable) override;
    void set_a11y(const Handle& view, const A11yProps& props) override;
    void announce(std::string_view text, bool high) override;
    NativeReading read_native(const Handle& view) override;
    Modifiers modifiers() override;

    void set_event_sink(EventSink sink) override;
    void enable_gesture(const Handle& view, NodeId node, GestureKind kind) override;
    void set_cursor(const Handle& view, const Cursor& cursor) override;
    void set_opacity(const Handle& view, double opacity) override;
    void set_transform(const Handle& view, const zub_geometry::Transform& transform,
                       std::optional<zub_geometry::Point> anchor) override;
    void set_selectable(const Handle& view, bool selectable) override;
    void set_input_traits(const Handle& view, const InputTraits& traits) override;
    void set_drag_region(const Handle& view, bool moves_window) override;
    void set_drag_source(const Handle& view, DragSource source) override;
    void set_drop_target(const Handle& view, const transfer::Target& target) override;
    void set_context_menu(const Handle& view, NodeId node, std::vector<MenuItem> items) override;
    void set_context_menu_fn(const Handle& view, NodeId node, MenuBuilder builder) override;
    void set_button_menu(const Handle& view, NodeId node, MenuBuilder builder) override;
    void set_presented(const Handle& view, bool presented) override;
    void attach_refresh(const Handle& scroll, NodeId node) override;
    bool toggle_sidebar(const Handle& view) override;

    void attach_list(const Handle& list, ListSource source) override;
    void attach_tree(const Handle& tree, TreeSource source) override;

    Support capability(Cap cap) override;
    bool native_back() override;
    void set_system_back(bool available) override;
    void defer_system_gestures(bool defer) override;
    void set_route(std::string_view route) override;

    Handle open_window(NodeId root, const WindowOptions& options, bool auxiliary) override;
    void apply_window(const Handle& root, const WindowSetting& setting) override;
    void close_window(const Handle& root) override;
    void focus_window(const Handle& root) override;
    std::optional<zub_geometry::Rect> window_frame(const Handle& root) override;
    void fit_window(const Handle& root, double width, double height) override;
    void set_window_title(const Handle& root, std::string_view title) override;
    void group_windows(const std::vector<Handle>& roots) override;
    std::vector<Handle> window_tab_order(const Handle& root) override;
    std::vector<Monitor> monitors() override;
    bool native_window_tabs() override;
    bool native_document_tabs() override;
    void quit_app() override;
    void set_keep_running(bool keep_running) override;
    bool ui_idle() override;

    void set_app_menu(const std::vector<MenuItem>& menu_bar) override;
    void set_dock_menu(const std::vector<MenuItem>& items) override;
    void edit_toolbar(const Handle& root, const std::vector<ToolbarOp>& ops) override;
    void update_toolbar(const Handle& root, const ToolbarPatch& patch) override;
    void set_status_items(const std::vector<StatusItemSpec>& items) override;
    void set_app_progress(ProgressState state, double value) override;
    void set_app_badge(const Badge& badge) override;
    void set_dock_visible(bool visible) override;
    void set_launcher_shortcuts(const std::vector<LauncherShortcut>& shortcuts) override;
    void set_undo_state(const UndoState& state) override;
    void set_edit_state(EditState state) override;

    void present(std::uint64_t presentation, const PresentSpec& spec) override;
    void present_over(const Handle& view, std::uint64_t presentation, const PresentSpec& spec) override;
    void dismiss(std::uint64_t presentation) override;
    bool share(const ShareSpec& spec) override;
    bool share_support() override;
    void open_url(std::string_view url) override;
    std::vector<Application> application_handlers(std::string_view url) override;
    void open_url_with_application(std::string_view url, std::string_view application,
                                   OpenUrlCompletion completion) override;
    bool supports_lifecycle(Lifecycle phase) override;

    void decode_image(std::uint64_t request, SharedBytes bytes) override;
    std::optional<BitmapInfo> image_info(BitmapId bitmap) override;
    ImageProperties image_properties(BitmapId bitmap) override;
    void encode_image(std::uint64_t request, BitmapId bitmap, ImageFormat format,
                      const EncodeOptions& options) override;
    std::vector<ImageFormat> encode_formats() override;
    void release_image(BitmapId bitmap) override;
    void render_bitmap(std::uint64_t request, DisplayList ops, double width, double height, double scale) override;
    void render_pdf(std::uint64_t request, const std::vector<PdfPage>& pages, const PdfInfo& info) override;
    bool window_image_support() override;
    SnapshotResult snapshot_window() override;
    SnapshotResult snapshot_window_of(const Handle& view) override;
    SnapshotResult snapshot_window_chrome() override;

    TextMetrics measure_text(std::string_view text, const TextFont& font) override;
    std::vector<FontFamilyInfo> font_families() override;
    zub_geometry::Color system_color(SystemColor role) override;
    bool dark_mode() override;
    void set_appearance(Appearance appearance) override;
    bool reduce_motion() override;

private:
    void record(std::string op, const Handle* view, NodeId node = NodeId::none(), std::string detail = {});
    void later(NodeId node, Event event);
    MockView* live_window(const Handle& root);
    SnapshotResult snapshot_of(const MockView& window);

    std::vector<Call> m_calls;
    std::vector<Handle> m_views;
    std::uint64_t m_next_id = 1;
    Registry m_registry;
    EventSink m_sink;
    std::deque<zub_base::UniqueFunction<void()>> m_pending;

    std::array<Support, CAP_COUNT> m_caps {};
    std::map<std::string, zub_geometry::Size, std::less<>> m_natural_sizes;
    std::function<zub_geometry::Size(const MockView&, Proposal)> m_measure;
    std::function<std::optional<double>(const MockView&, double, double)> m_baseline;
    std::function<TextMetrics(std::string_view, const TextFont&)> m_text_metrics;
    Modifiers m_modifiers;
    std::vector<FontFamilyInfo> m_families;
    std::vector<Monitor> m_monitors;
    bool m_dark = false;
    bool m_reduce_motion = false;
    bool m_ui_idle = true;
    std::vector<Application> m_handlers;
    std::vector<ImageFormat> m_encode_formats;
    std::uint32_t m_max_render_side = 16384;
    std::function<void(std::uint32_t, std::uint32_t, Bytes&)> m_snapshot_painter;
    std::vector<Lifecycle> m_unsupported_phases;
    bool m_answer_at_once = false;
    bool m_share_support = false;
    std::optional<ShareSpec> m_last_share;

    std::map<std::uint64_t, PresentSpec> m_showing;
    std::map<BitmapId, BitmapInfo> m_bitmaps;

    std::vector<MenuItem> m_app_menu;
    std::vector<MenuItem> m_dock_menu;
    std::vector<StatusItemSpec> m_status_items;
    Badge m_badge;
    std::optional<std::pair<ProgressState, double>> m_progress;
    bool m_dock_visible = true;
    bool m_keep_running = false;
    bool m_quit = false;
    UndoState m_undo;
    EditState m_edit;
    Appearance m_appearance = Appearance::System;
    std::vector<LauncherShortcut> m_launcher;
    std::vector<std::string> m_opened_urls;
    std::vector<std::string> m_announcements;
    std::optional<std::string> m_route;
    bool m_system_back = false;
    std::vector<std::vector<Handle>> m_groups;
    std::vector<std::weak_ptr<NativeView>> m_window_order; // most recently focused last
};

} // namespace zub_spec::testing
