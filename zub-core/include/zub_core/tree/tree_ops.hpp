#pragma once

// The object-safe interface of the node tree. Pieces, services and the
// application never hold the tree: they reach the thread's installed tree
// through short borrows (access.hpp) and call these operations on it. Node
// arguments are keys; an operation on a key that no longer matches is a quiet
// no-op that answers its empty value, and consumes what it was given.

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/tree/cells.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_reactive/keys.hpp>
#include <zub_spec/anim.hpp>
#include <zub_spec/event.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/text_run.hpp>
#include <zub_spec/toolkit.hpp>

namespace zub_core::tree {

using layout::Flex;
using layout::LayoutRef;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_geometry::Size;

// A handler registered on a node: called with every event dispatched to it.
using EventHandler = zub_base::SharedFunction<void(const zub_spec::Event&)>;

// The readable state of a node kept for automation.
struct NodeProbe {
    std::optional<zub_spec::TextFont> font {}; // labels only
    std::string text {};
    std::vector<std::string> options {};
    double value = 0;
    std::int64_t selected = -1;
    bool flag = false;
    bool enabled = true;
    bool focused = false;
    friend bool operator==(const NodeProbe&, const NodeProbe&) = default;
};

// A scroll request; cases in this order.
struct ScrollTarget {
    struct Top { friend bool operator==(const Top&, const Top&) = default; };
    struct Bottom { friend bool operator==(const Bottom&, const Bottom&) = default; };
    struct Leading { friend bool operator==(const Leading&, const Leading&) = default; };
    struct Trailing { friend bool operator==(const Trailing&, const Trailing&) = default; };
    struct Offset {
        double x = 0;
        double y = 0;
        friend bool operator==(const Offset&, const Offset&) = default;
    };
    struct Id {
        std::string id;
        friend bool operator==(const Id&, const Id&) = default;
    };
    std::variant<Top, Bottom, Leading, Trailing, Offset, Id> value;
    friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

// What opening a window root gave.
struct WindowRootReply {
    struct Opened { RNode root; };
    // The toolkit made no native window (yet): the node stays, outside the layout roots.
    struct NoWindow { RNode root; };
    struct Failed {};
    std::variant<Opened, NoWindow, Failed> value;
};

// One node of the accessibility listing.
struct A11yNode {
    std::string id;
    std::string kind;
    zub_spec::A11yProps a11y;
    zub_spec::NativeReading reading;
};

using SnapshotResult = zub_spec::SnapshotResult;

class TreeOps {
public:
    virtual ~TreeOps() = default;

    // ---- Structure
    virtual RNode create_node(std::string_view kind, const std::any& props, LayoutRef layout, const Flex& flex,
                              bool realize, bool measure_barrier, zub_reactive::ScopeKey scope)
        = 0;
    virtual void attach(RNode parent, RNode child) = 0;
    virtual bool reparent(RNode node, RNode new_parent) = 0;
    virtual bool native_window_tabs() = 0;
    virtual bool native_document_tabs() = 0;
    virtual void group_windows(const std::vector<RNode>& roots) = 0;
    virtual std::vector<RNode> window_tab_order(RNode root) = 0;
    virtual void attach_at(RNode parent, RNode child, std::size_t index) = 0;
    virtual void reorder_children(RNode node, std::vector<RNode> order) = 0;
    virtual void remove_subtree(RNode node) = 0;
    virtual bool node_exists(RNode node) = 0;

    // ---- Appearance
    virtual bool dark_mode() = 0;
    virtual zub_geometry::Color system_color(zub_spec::SystemColor color) = 0;
    virtual bool reduce_motion() = 0;
    virtual void set_appearance(zub_spec::Appearance appearance) = 0;
    virtual void set_app_badge(const zub_spec::Badge& badge) = 0;

    // ---- Handlers, gestures, element links
    virtual void on_event(RNode node, EventHandler handler) = 0;
    virtual std::vector<EventHandler> handlers_for(RNode node) = 0;
    // The node when it has a view, else down a chain of single children (at most 16 nodes).
    virtual std::optional<RNode> native_view_of(RNode node) = 0;
    // Layout-only single-child parents above the node, nearest first, at most 16.
    virtual std::vector<RNode> wrappers_above(RNode node) = 0;
    virtual std::optional<RNode> gesture_target(RNode node, zub_spec::GestureKind kind) = 0;
    virtual void set_element_outer(RNode inner, RNode outer) = 0;
    virtual void set_element_target(RNode outer, RNode target) = 0;
    virtual RNode element_target(RNode node) = 0;
    virtual void set_id(RNode node, std::string id) = 0;
    virtual std::vector<std::string> mounted_id_families() = 0;
    virtual void set_grid_facts(RNode node, std::uint64_t facts) = 0;
    virtual void forward_whole_row(RNode node, RNode source) = 0;
    virtual void set_a11y(RNode node, const zub_spec::A11yProps& props) = 0;
    virtual void announce(std::string_view text, bool urgent) = 0;
    virtual void enable_gesture(RNode node, zub_spec::GestureKind kind) = 0;
    virtual void focus_node(RNode node, bool focus) = 0;
    virtual void set_focusable(RNode node, bool focusable) = 0;
    virtual void set_probe_focused(RNode node, bool focused) = 0;
    virtual void set_probe_selected(RNode node, std::optional<std::size_t> index) = 0;
    virtual void set_probe_value(RNode node, std::string text, double value) = 0;

    // ---- Menus, toolbars, scrolling, changes
    virtual void set_app_menu(std::vector<zub_spec::MenuItem> menu_bar) = 0;
    virtual void set_context_menu(RNode node, std::vector<zub_spec::MenuItem> items) = 0;
    // False when the root has no native window (the edits are dropped).
    virtual bool edit_window_toolbar(RNode root, std::vector<zub_spec::ToolbarOp> ops) = 0;
    virtual bool patch_window_toolbar(RNode root, const zub_spec::ToolbarPatch& patch) = 0;
    virtual bool scroll_to_target(RNode node, ScrollTarget target, bool animated) = 0;
    virtual bool scroll_reveal(RNode node, bool animated) = 0;
    // `patch` is the kind's patch record; `remeasure` marks the node dirty upward.
    virtual void patch(RNode node, std::any patch, bool remeasure) = 0;
    virtual void replay(RNode node, zub_spec::DisplayList ops) = 0;
    // Without a view the callback is dropped; a callback answering false stops.
    virtual void request_frame(RNode node, zub_spec::FrameCallback callback) = 0;
    virtual void set_implicit_anim(RNode node, std::optional<zub_spec::AnimSpec> anim) = 0;
    virtual void set_node_opacity(RNode node, double opacity) = 0;
    virtual void set_node_transform(RNode node, const zub_geometry::Transform& transform,
                                    std::optional<Point> anchor)
        = 0;
    virtual void set_node_selectable(RNode node, bool selectable) = 0;
    virtual void set_node_input_traits(RNode node, const zub_spec::InputTraits& traits) = 0;
    virtual void set_node_cursor(RNode node, const zub_spec::Cursor& cursor) = 0;
    virtual void set_node_drag_region(RNode node, bool moves_window) = 0;
    virtual void note_node_tweaked(RNode node) = 0;

    // ---- Layout
    virtual void mark_needs_measure(RNode node) = 0;
    virtual void mark_layout_dirty() = 0;
    virtual void invalidate_all_measurements() = 0;
    // The layout pass, when a change asked for one.
    virtual void layout_if_needed() = 0;
    virtual void set_window_size(double width, double height) = 0;
    virtual void set_route(std::string_view route) = 0;

    // ---- Queries
    virtual std::size_t child_count(RNode node) = 0;
    virtual std::optional<RNode> first_child(RNode node) = 0;
    virtual std::optional<RNode> parent_of(RNode node) = 0;
    virtual std::optional<std::string_view> node_kind(RNode node) = 0;
    virtual std::optional<std::string> node_id(RNode node) = 0;
    virtual std::optional<zub_spec::Handle> node_handle_any(RNode node) = 0;
    virtual std::optional<Rect> node_frame(RNode node) = 0;
    virtual std::optional<NodeProbe> node_probe(RNode node) = 0;
    virtual std::optional<zub_spec::A11yProps> node_a11y(RNode node) = 0;
    virtual std::optional<zub_spec::NativeReading> read_native(RNode node) = 0;
    // True for a text entry whose traits made it secure.
    virtual bool node_secure(RNode node) = 0;
    virtual std::vector<A11yNode> a11y_nodes() = 0;
    virtual std::optional<RNode> find_by_id(std::string_view id) = 0;
    virtual bool toggle_sidebar(RNode node) = 0;
    virtual bool native_back() = 0;
    virtual void set_system_back(bool available) = 0;

    // ---- Snapshots and images
    virtual zub_base::Result<void, std::string> prepare_snapshot(std::optional<RNode> node) = 0;
    virtual SnapshotResult snapshot() = 0;
    virtual std::optional<Point> snapshot_origin() = 0;
    virtual SnapshotResult snapshot_chrome() = 0;
    virtual void decode_image(std::uint64_t request, zub_spec::SharedBytes bytes) = 0;
    virtual std::optional<zub_spec::BitmapInfo> image_info(zub_spec::BitmapId bitmap) = 0;
    virtual zub_spec::ImageProperties image_properties(zub_spec::BitmapId bitmap) = 0;
    virtual void encode_image(std::uint64_t request, zub_spec::BitmapId bitmap, zub_spec::ImageFormat format,
                              const zub_spec::EncodeOptions& options)
        = 0;
    virtual std::vector<zub_spec::ImageFormat> image_encode_formats() = 0;
    virtual void release_image(zub_spec::BitmapId bitmap) = 0;
    virtual void render_bitmap(std::uint64_t request, zub_spec::DisplayList ops, double width, double height,
                               double scale)
        = 0;
    virtual void render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>& pages,
                            const zub_spec::PdfInfo& info)
        = 0;
    virtual zub_spec::Support window_image_support() = 0;
    virtual std::vector<zub_spec::FontFamilyInfo> font_families() = 0;
    virtual zub_spec::TextMetrics measure_text(std::string_view text, const zub_spec::TextFont& font) = 0;
    virtual bool ui_idle() = 0;

    // ---- Windows
    virtual RNode root_node() = 0;
    virtual WindowRootReply open_window_root(const zub_spec::WindowOptions& options, bool auxiliary) = 0;
    virtual bool adopt_window_root(RNode node, void* native_content, double width, double height) = 0;
    virtual void remove_window_root(RNode node) = 0;
    virtual void set_root_size(RNode node, double width, double height) = 0;
    virtual void fit_window(RNode node, double width, double height) = 0;
    virtual void add_extra_layout_root(RNode node, double width, double height) = 0;
    virtual void drop_extra_layout_root(RNode node) = 0;
    virtual void close_native_window(RNode root) = 0;
    virtual void quit_app() = 0;
    virtual void focus_native_window(RNode root) = 0;
    virtual void set_native_window_title(RNode root, std::string_view title) = 0;
    virtual void apply_window(RNode root, const zub_spec::WindowSetting& setting) = 0;
    virtual void set_dock_menu(const std::vector<zub_spec::MenuItem>& items) = 0;
    virtual void set_status_items(const std::vector<zub_spec::StatusItemSpec>& items) = 0;
    virtual void set_app_progress(zub_spec::ProgressState state, double value) = 0;
    virtual void set_dock_visible(bool visible) = 0;
    virtual void set_keep_running(bool keep_running) = 0;
    virtual std::optional<Rect> native_window_frame(RNode root) = 0;
    virtual std::vector<zub_spec::Monitor> monitors() = 0;
    virtual void set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>& shortcuts) = 0;
    virtual SnapshotResult snapshot_of(RNode node) = 0;
    virtual zub_spec::Support capability(zub_spec::Cap cap) = 0;
    virtual void attach_refresh(RNode node) = 0;
    virtual void set_presented(RNode node, bool presented) = 0;
    virtual bool supports_lifecycle(zub_spec::Lifecycle phase) = 0;

    // ---- Presentations, sharing, addresses
    virtual void present(std::uint64_t presentation, const zub_spec::PresentSpec& spec) = 0;
    virtual void dismiss(std::uint64_t presentation) = 0;
    virtual void open_url(std::string_view url) = 0;
    virtual zub_spec::Support share_support() = 0;
    // The anchor node's view, when it has one, is where the sheet points.
    virtual bool share(const zub_spec::ShareSpec& spec, std::optional<RNode> anchor) = 0;
    virtual std::vector<zub_spec::Application> application_handlers(std::string_view url) = 0;
    virtual void open_url_with_application(std::string_view url, std::string_view application,
                                           zub_spec::OpenUrlCompletion completion)
        = 0;
    virtual void defer_system_gestures(std::uint8_t edges) = 0;
    virtual void set_status_bar_hidden(bool hidden) = 0;

    // ---- List cells. `row` is the display row a native cell is bound to;
    // a list that is not realised sends nothing to the toolkit.
    virtual void install_list(RNode node, list::ListDriver driver) = 0;
    virtual CellStep list_prepare_cell(RNode node, CellKey cell, const zub_spec::Handle& view, std::size_t row,
                                       bool header)
        = 0;
    virtual void list_store_cell(RNode node, CellKey cell, RNode root, BuiltRow built, std::size_t row, bool header)
        = 0;
    virtual void list_layout_cell(RNode node, CellKey cell) = 0;
    virtual void list_layout_cell_width(RNode node, CellKey cell, double width) = 0;
    virtual std::optional<double> list_cell_height(RNode node, CellKey cell) = 0;
    // The cells that show a row, in no particular order.
    virtual std::vector<CellKey> list_cell_keys(RNode node) = 0;
    virtual void list_recycle_cell(RNode node, CellKey cell) = 0;
    virtual void list_release_cell(RNode node, CellKey cell) = 0;
    virtual void list_pin_cell(RNode node, CellKey cell) = 0;
    virtual void list_reload(RNode node) = 0;
    virtual void list_splice(RNode node, std::vector<zub_spec::props::RowDelta> edits) = 0;

    virtual void set_undo_state(const zub_spec::UndoState& state) = 0;
    virtual void set_edit_state(zub_spec::EditState state) = 0;
    virtual zub_spec::Modifiers modifiers() = 0;

    // ---- Lists: data rows here; sectioned lists map them to display rows.
    virtual void list_scroll_to_end(RNode node) = 0;
    virtual void list_scroll_to_row(RNode node, std::size_t row) = 0;
    virtual void list_set_selected(RNode node, std::vector<std::size_t> rows) = 0;
    virtual void list_set_editing(RNode node, bool editing) = 0;
    // Null when the node has no list state.
    virtual std::shared_ptr<list::ListDriver> list_driver(RNode node) = 0;

    // ---- Outline cells (an outline driver, not the whole tree, is installed here)
    virtual void install_tree(RNode node, tree_driver::TreeDriver driver) = 0;
    virtual TreeCellStep tree_prepare_cell(RNode node, CellKey cell, const zub_spec::Handle& view) = 0;
    virtual void tree_store_cell(RNode node, CellKey cell, RNode root, BuiltItem built) = 0;
    virtual void tree_layout_cell(RNode node, CellKey cell) = 0;
    virtual void tree_layout_cell_width(RNode node, CellKey cell, double width) = 0;
    virtual void tree_layout_cell_size(RNode node, CellKey cell, double width, double height) = 0;
    virtual std::optional<double> tree_cell_height(RNode node, CellKey cell) = 0;
    virtual void tree_recycle_cell(RNode node, CellKey cell) = 0;
    virtual void tree_reload(RNode node) = 0;
    virtual void tree_set_expanded(RNode node, std::uint64_t token, bool expanded) = 0;
    virtual void tree_set_selected(RNode node, std::vector<std::uint64_t> tokens) = 0;
    virtual void tree_reveal(RNode node, std::uint64_t token) = 0;
    virtual std::shared_ptr<tree_driver::TreeDriver> tree_driver(RNode node) = 0;

    // ---- Drag and drop, menus on nodes
    virtual void set_drag_source(RNode node, zub_spec::DragSource source) = 0;
    virtual void set_drop_target(RNode node, const zub_spec::transfer::Target& target) = 0;
    virtual void set_context_menu_fn(RNode node, zub_spec::MenuBuilder builder) = 0;
    virtual void set_button_menu(RNode node, zub_spec::MenuBuilder builder) = 0;
    // The nearest menu up the parent chain; a button menu wins over a context menu at one node.
    virtual std::optional<zub_spec::MenuBuilder> context_menu_of(RNode node) = 0;
};

} // namespace zub_core::tree
