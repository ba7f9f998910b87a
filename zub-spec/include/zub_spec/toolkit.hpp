#pragma once

// The contract a toolkit backend implements so the engine can realise and
// keep a tree of native views, and run the application shell. Every
// operation runs on the main thread, called by the engine's tree; a backend
// never calls back into the tree from inside an operation but reports what
// happens later through the event sink. Results that take time (dialog
// answers, images, renders) come back as events tagged with the identifier
// the engine passed in. Windows are addressed by the handle of their root view.

#include <any>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_geometry/color.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_spec/a11y.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/display_list.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/font.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/input.hpp>
#include <zub_spec/list_source.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/present.hpp>
#include <zub_spec/shell.hpp>
#include <zub_spec/text_run.hpp>
#include <zub_spec/toolbar.hpp>
#include <zub_spec/view.hpp>
#include <zub_spec/window_options.hpp>

namespace zub_spec {

// Animations of patches and frames, and drag-and-drop offers and targets, are
// their own vocabularies; the toolkit only passes them through.
struct AnimSpec;
namespace transfer {
struct Offer;
struct Target;
} // namespace transfer

// Dragging starts from a view with the offer this makes at drag time (from
// where the press began, in view coordinates); no offer means no drag.
using DragSource = zub_base::SharedFunction<std::optional<transfer::Offer>(zub_geometry::Point)>;
// Builds a menu at click time for the click position.
using MenuBuilder = zub_base::SharedFunction<std::vector<MenuItem>(zub_geometry::Point)>;
using OpenUrlCompletion = zub_base::UniqueFunction<void(zub_base::Result<void, ApplicationError>)>;
using SnapshotResult = zub_base::Result<NativeSnapshot, std::string>;

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // ---- Realisation, update and lifetime

    // A new native view for the kind showing the properties. A kind the
    // backend does not build in goes to the renderer registered for its key.
    virtual Handle realize(std::string_view kind, const std::any& props, NodeId node) = 0;
    // A patch of the wrong type for the kind changes nothing. `animation` is
    // the nearest animated ancestor's, or null.
    virtual void update(const Handle& view, std::string_view kind, const std::any& patch, const AnimSpec* animation) = 0;
    // Into the parent's document view when the parent is a scroll view.
    virtual void insert(const Handle& parent, const Handle& child, std::size_t index) = 0;
    // Called for every native child in the final order.
    virtual void move_child(const Handle& parent, const Handle& child, std::size_t index) = 0;
    // The child's per-view state stays until `release`.
    virtual void remove(const Handle& parent, const Handle& child) = 0;
    // Once per native node after it left the tree: forget all per-view state.
    virtual void release(const Handle& view) = 0;
    // For a kind with a renderer: the renderer releases the view.
    virtual void release_piece(std::string_view kind, const Handle& view) = 0;
    // Wraps a view the backend created itself; a null view is a programming error.
    virtual Handle adopt(void* native_view) = 0;

    // ---- Measurement, frames and layout hooks

    virtual zub_geometry::Size measure(const Handle& view, std::string_view kind, Proposal proposal) = 0;
    // None for kinds without a baseline.
    virtual std::optional<double> first_baseline(const Handle& view, std::string_view kind, double width,
                                                 double height) = 0;
    virtual void set_frame(const Handle& view, zub_geometry::Rect frame, const AnimSpec* animation) = 0;
    virtual void set_scroll_content(const Handle& scroll, double width, double height) = 0;
    virtual void scroll_to(const Handle& view, zub_geometry::Rect rect) = 0;
    virtual void request_frame(const Handle& view, FrameCallback callback) = 0;
    // The canvas keeps the list, replacing the previous one, and redraws.
    virtual void replay(const Handle& canvas, DisplayList ops, double width, double height) = 0;

    // ---- Focus, accessibility and reading back

    virtual void focus(const Handle& view, NodeId node, bool focused) = 0;
    virtual void set_focusable(const Handle& view, NodeId node, bool focusable) = 0;
    virtual void set_a11y(const Handle& view, const A11yProps& props) = 0;
    // Priority 90 when `high`, 50 otherwise.
    virtual void announce(std::string_view text, bool high) = 0;
    virtual NativeReading read_native(const Handle& view) = 0;
    virtual Modifiers modifiers() = 0;

    // ---- Per-node input set-up

    virtual void set_event_sink(EventSink sink) = 0;
    virtual void enable_gesture(const Handle& view, NodeId node, GestureKind kind) = 0;
    virtual void set_cursor(const Handle& view, const Cursor& cursor) = 0;
    virtual void set_opacity(const Handle& view, double opacity) = 0;
    // About the anchor, the origin when absent.
    virtual void set_transform(const Handle& view, const zub_geometry::Transform& transform,
                               std::optional<zub_geometry::Point> anchor) = 0;
    virtual void set_selectable(const Handle& view, bool selectable) = 0;
    virtual void set_input_traits(const Handle& view, const InputTraits& traits) = 0;
    virtual void set_drag_region(const Handle& view, bool moves_window) = 0;
    virtual void set_drag_source(const Handle& view, DragSource source) = 0;
    virtual void set_drop_target(const Handle& view, const transfer::Target& target) = 0;
    virtual void set_context_menu(const Handle& view, NodeId node, std::vector<MenuItem> items) = 0;
    virtual void set_context_menu_fn(const Handle& view, NodeId node, MenuBuilder builder) = 0;
    virtual void set_button_menu(const Handle& view, NodeId node, MenuBuilder builder) = 0;
    virtual void set_presented(const Handle& view, bool presented) = 0;
    virtual void attach_refresh(const Handle& scroll, NodeId node) = 0;
    // Whether a sidebar of the view's split view was shown or hidden.
    virtual bool toggle_sidebar(const Handle& view) = 0;

    // ---- Lists and trees

    virtual void attach_list(const Handle& list, ListSource source) = 0;
    virtual void attach_tree(const Handle& tree, TreeSource source) = 0;

    // ---- Capabilities and platform navigation

    virtual Support capability(Cap cap) = 0;
    virtual bool native_back() = 0;
    virtual void set_system_back(bool available) = 0;
    virtual void defer_system_gestures(bool defer) = 0;
    virtual void set_route(std::string_view route) = 0;

    // ---- Windows

    virtual Handle open_window(NodeId root, const WindowOptions& options, bool auxiliary) = 0;
    virtual void apply_window(const Handle& root, const WindowSetting& setting) = 0;
    virtual void close_window(const Handle& root) = 0;
    virtual void focus_window(const Handle& root) = 0;
    // Top-left desktop coordinates; none for an unknown window.
    virtual std::optional<zub_geometry::Rect> window_frame(const Handle& root) = 0;
    virtual void fit_window(const Handle& root, double width, double height) = 0;
    virtual void set_window_title(const Handle& root, std::string_view title) = 0;
    virtual void group_windows(const std::vector<Handle>& roots) = 0;
    virtual std::vector<Handle> window_tab_order(const Handle& root) = 0;
    virtual std::vector<Monitor> monitors() = 0;
    virtual bool native_window_tabs() = 0;
    virtual bool native_document_tabs() = 0;
    virtual void quit_app() = 0;
    virtual void set_keep_running(bool keep_running) = 0;
    // False while window chrome is still settling after a change.
    virtual bool ui_idle() = 0;

    // ---- Menus, toolbars, status items and the dock

    virtual void set_app_menu(const std::vector<MenuItem>& menu_bar) = 0;
    // An empty list removes the dock menu.
    virtual void set_dock_menu(const std::vector<MenuItem>& items) = 0;
    virtual void edit_toolbar(const Handle& root, const std::vector<ToolbarOp>& ops) = 0;
    virtual void update_toolbar(const Handle& root, const ToolbarPatch& patch) = 0;
    virtual void set_status_items(const std::vector<StatusItemSpec>& items) = 0;
    virtual void set_app_progress(ProgressState state, double value) = 0;
    virtual void set_app_badge(const Badge& badge) = 0;
    virtual void set_dock_visible(bool visible) = 0;
    virtual void set_launcher_shortcuts(const std::vector<LauncherShortcut>& shortcuts) = 0;
    virtual void set_undo_state(const UndoState& state) = 0;
    virtual void set_edit_state(EditState state) = 0;

    // ---- Dialogs, sharing and URLs

    // Answered later by a Presented event; with no window, Cancelled at once.
    virtual void present(std::uint64_t presentation, const PresentSpec& spec) = 0;
    virtual void dismiss(std::uint64_t presentation) = 0;
    // A presentation over one view (`spec.over`); a toolkit that cannot place
    // one there shows it as `present` does.
    virtual void present_over(const Handle& view, std::uint64_t presentation, const PresentSpec& spec)
    {
        (void)view;
        present(presentation, spec);
    }
    // False when the address does not parse or there is no key window.
    virtual bool share(const ShareSpec& spec) = 0;
    virtual bool share_support() = 0;
    virtual void open_url(std::string_view url) = 0;
    virtual std::vector<Application> application_handlers(std::string_view url) = 0;
    virtual void open_url_with_application(std::string_view url, std::string_view application,
                                           OpenUrlCompletion completion) = 0;
    virtual bool supports_lifecycle(Lifecycle phase) = 0;

    // ---- Images, rendering, snapshots

    virtual void decode_image(std::uint64_t request, SharedBytes bytes) = 0;
    virtual std::optional<BitmapInfo> image_info(BitmapId bitmap) = 0;
    virtual ImageProperties image_properties(BitmapId bitmap) = 0;
    virtual void encode_image(std::uint64_t request, BitmapId bitmap, ImageFormat format,
                              const EncodeOptions& options) = 0;
    virtual std::vector<ImageFormat> encode_formats() = 0;
    virtual void release_image(BitmapId bitmap) = 0;
    // The pixel size follows `export_pixels`.
    virtual void render_bitmap(std::uint64_t request, DisplayList ops, double width, double height, double scale) = 0;
    virtual void render_pdf(std::uint64_t request, const std::vector<PdfPage>& pages, const PdfInfo& info) = 0;
    virtual bool window_image_support() = 0;
    // NO_WINDOW_CONTENT when there is no main window.
    virtual SnapshotResult snapshot_window() = 0;
    virtual SnapshotResult snapshot_window_of(const Handle& view) = 0;
    virtual SnapshotResult snapshot_window_chrome() = 0;

    // ---- Text, fonts and appearance

    virtual TextMetrics measure_text(std::string_view text, const TextFont& font) = 0;
    virtual std::vector<FontFamilyInfo> font_families() = 0;
    virtual zub_geometry::Color system_color(SystemColor role) = 0;
    virtual bool dark_mode() = 0;
    virtual void set_appearance(Appearance appearance) = 0;
    virtual bool reduce_motion() = 0;
};

} // namespace zub_spec
