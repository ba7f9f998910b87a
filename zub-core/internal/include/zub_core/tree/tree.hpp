#pragma once

// The node store of one user-interface thread. It owns the toolkit and is
// the only part of the engine that calls the toolkit's node operations:
// realising views, inserting, moving and removing them at the right native
// index, patching them, and releasing them when their nodes go away.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zub_core/tree/tree_ops.hpp>

namespace zub_core::tree {

struct RNodeHash {
    std::size_t operator()(RNode key) const noexcept
    {
        return std::hash<std::uint64_t> {}((std::uint64_t { key.version } << 32) | key.index);
    }
};

// One proposal's measurement, under the proposal's cache keys.
struct MeasureEntry {
    std::uint64_t width_key = 0;
    std::uint64_t height_key = 0;
    Size size {};
};

struct BaselineEntry {
    std::uint64_t width_key = 0;
    std::uint64_t height_key = 0;
    std::optional<double> result {}; // an absent baseline is cached like a present one
};

// One node's record.
struct NodeData {
    static constexpr std::size_t MEASURE_CACHE_SIZE = 4;

    zub_spec::Handle handle {}; // empty for layout-only nodes
    std::string_view kind {}; // static text
    RNode parent = RNode::null();
    std::vector<RNode> children {};
    LayoutRef layout {};
    zub_reactive::ScopeKey scope {};
    std::optional<Rect> frame {}; // relative to the nearest native ancestor's view
    std::optional<Size> scroll_content {};
    std::optional<BaselineEntry> baseline_cache {};
    std::optional<zub_spec::AnimSpec> implicit_anim {};
    NodeProbe probe {};
    std::array<MeasureEntry, MEASURE_CACHE_SIZE> measure_cache {};
    std::uint8_t measure_count = 0;
    std::optional<std::string> id {};
    std::optional<std::string> parked_id {};
    zub_spec::A11yProps a11y {};
    Flex flex {};
    bool needs_measure = true;
    bool needs_layout = true;
    bool measure_barrier = false;
    bool tweaked = false;
    bool secure = false; // a secure text entry: its text is never read back

    bool has_view() const { return static_cast<bool>(handle); }
    void clear_measure_cache() { measure_count = 0; }
    // The node must be measured again. Its cached baseline goes too: a parent
    // that measures it again would otherwise read the old baseline back.
    void invalidate_measurement()
    {
        needs_measure = true;
        clear_measure_cache();
        baseline_cache.reset();
    }
};

// A layout root: a window's root, or free-standing content, with the size it is laid out at.
struct WindowEntry {
    RNode node;
    double width = 0;
    double height = 0;
};

// A fixed menu or one built at click time.
struct ContextMenuModel {
    std::variant<std::vector<zub_spec::MenuItem>, zub_spec::MenuBuilder> value;
};

class Tree : public TreeOps {
public:
    // The tree starts with one node, the first window's root (index 1,
    // version 1), shown by `root_view` and laid out at the given size.
    Tree(std::unique_ptr<zub_spec::Toolkit> toolkit, zub_spec::Handle root_view, double width, double height);
    ~Tree() override;

    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    zub_spec::Toolkit& toolkit() { return *m_toolkit; }

    // The record of a live node; null when the key does not match.
    NodeData* node(RNode key);
    const NodeData* node(RNode key) const;

    const std::vector<WindowEntry>& roots() const { return m_roots; }
    bool layout_needed() const { return m_layout_needed; }
    std::size_t implicit_anim_count() const { return m_implicit_anim_count; }
    std::size_t pending_release_count() const { return m_pending_releases.size(); }
    std::size_t live_node_count() const { return m_live; }

    // ---- Helpers used by layout and by cell slots
    // Every node on the way up gets needs_layout; measurements are dropped up
    // to and including the first measure barrier.
    void mark_dirty_upward(RNode node);
    // The topmost native nodes below a node, in tree order.
    std::vector<RNode> native_descendants(RNode node);
    void clear_subtree_ids(RNode node);
    void restore_subtree_ids(RNode node);
    // Drops the measurements of a whole subtree and marks it for placement;
    // the caller lays it out (a cell is laid out at once).
    void invalidate_subtree(RNode node);
    // The animation a change to the node carries now.
    std::optional<zub_spec::AnimSpec> resolve_anim(RNode node);
    // The pass itself: measure and place every root, then release the views of removed subtrees.
    void layout_now();
    // Views whose release waits for the end of the next layout pass.
    void defer_release(std::string_view kind, zub_spec::Handle view);
    // The cell step of the layout pass: bound outline cells, then list cells, waiting for placement.
    void lay_out_bound_cells();
    // Cell layout at a width; the cell's record must name a live root.
    void layout_list_cell_at(RNode list, CellKey cell, double width);
    void layout_tree_cell_at(RNode outline, CellKey cell, double width);
    using CellLayoutAt = void (Tree::*)(RNode owner, CellKey cell, double width);
    // A list's or an outline's cell laid out again at the width its view last
    // asked for, or at one it asks for now.
    template <class States>
    void layout_cell_again(States& states, RNode owner, CellKey cell, CellLayoutAt layout_at);
    template <class States>
    void layout_cell_at_width(States& states, RNode owner, CellKey cell, double width, CellLayoutAt layout_at);
    const ListState* list_state(RNode list) const;
    const TreeState* tree_state(RNode outline) const;

    // ---- TreeOps
    RNode create_node(std::string_view kind, const std::any& props, LayoutRef layout, const Flex& flex, bool realize,
                      bool measure_barrier, zub_reactive::ScopeKey scope) override;
    void attach(RNode parent, RNode child) override;
    bool reparent(RNode node, RNode new_parent) override;
    bool native_window_tabs() override;
    bool native_document_tabs() override;
    void group_windows(const std::vector<RNode>& roots) override;
    std::vector<RNode> window_tab_order(RNode root) override;
    void attach_at(RNode parent, RNode child, std::size_t index) override;
    void reorder_children(RNode node, std::vector<RNode> order) override;
    void remove_subtree(RNode node) override;
    bool node_exists(RNode node) override;

    bool dark_mode() override;
    zub_geometry::Color system_color(zub_spec::SystemColor color) override;
    bool reduce_motion() override;
    void set_appearance(zub_spec::Appearance appearance) override;
    void set_app_badge(const zub_spec::Badge& badge) override;

    void on_event(RNode node, EventHandler handler) override;
    std::vector<EventHandler> handlers_for(RNode node) override;
    std::optional<RNode> native_view_of(RNode node) override;
    std::vector<RNode> wrappers_above(RNode node) override;
    std::optional<RNode> gesture_target(RNode node, zub_spec::GestureKind kind) override;
    void set_element_outer(RNode inner, RNode outer) override;
    void set_element_target(RNode outer, RNode target) override;
    RNode element_target(RNode node) override;
    void set_id(RNode node, std::string id) override;
    std::vector<std::string> mounted_id_families() override;
    void set_grid_facts(RNode node, std::uint64_t facts) override;
    void forward_whole_row(RNode node, RNode source) override;
    void set_a11y(RNode node, const zub_spec::A11yProps& props) override;
    void announce(std::string_view text, bool urgent) override;
    void enable_gesture(RNode node, zub_spec::GestureKind kind) override;
    void focus_node(RNode node, bool focus) override;
    void set_focusable(RNode node, bool focusable) override;
    void set_probe_focused(RNode node, bool focused) override;
    void set_probe_selected(RNode node, std::optional<std::size_t> index) override;
    void set_probe_value(RNode node, std::string text, double value) override;

    void set_app_menu(std::vector<zub_spec::MenuItem> menu_bar) override;
    void set_context_menu(RNode node, std::vector<zub_spec::MenuItem> items) override;
    bool edit_window_toolbar(RNode root, std::vector<zub_spec::ToolbarOp> ops) override;
    bool patch_window_toolbar(RNode root, const zub_spec::ToolbarPatch& patch) override;
    bool scroll_to_target(RNode node, ScrollTarget target, bool animated) override;
    bool scroll_reveal(RNode node, bool animated) override;
    void patch(RNode node, std::any patch, bool remeasure) override;
    void replay(RNode node, zub_spec::DisplayList ops) override;
    void request_frame(RNode node, zub_spec::FrameCallback callback) override;
    void set_implicit_anim(RNode node, std::optional<zub_spec::AnimSpec> anim) override;
    void set_node_opacity(RNode node, double opacity) override;
    void set_node_transform(RNode node, const zub_geometry::Transform& transform,
                            std::optional<Point> anchor) override;
    void set_node_selectable(RNode node, bool selectable) override;
    void set_node_input_traits(RNode node, const zub_spec::InputTraits& traits) override;
    void set_node_cursor(RNode node, const zub_spec::Cursor& cursor) override;
    void set_node_drag_region(RNode node, bool moves_window) override;
    void note_node_tweaked(RNode node) override;

    void mark_needs_measure(RNode node) override;
    void mark_layout_dirty() override;
    void invalidate_all_measurements() override;
    void layout_if_needed() override;
    void set_window_size(double width, double height) override;
    void set_route(std::string_view route) override;

    std::size_t child_count(RNode node) override;
    std::optional<RNode> first_child(RNode node) override;
    std::optional<RNode> parent_of(RNode node) override;
    std::optional<std::string_view> node_kind(RNode node) override;
    std::optional<std::string> node_id(RNode node) override;
    std::optional<zub_spec::Handle> node_handle_any(RNode node) override;
    std::optional<Rect> node_frame(RNode node) override;
    std::optional<NodeProbe> node_probe(RNode node) override;
    std::optional<zub_spec::A11yProps> node_a11y(RNode node) override;
    std::optional<zub_spec::NativeReading> read_native(RNode node) override;
    bool node_secure(RNode node) override;
    std::vector<A11yNode> a11y_nodes() override;
    std::optional<RNode> find_by_id(std::string_view id) override;
    bool toggle_sidebar(RNode node) override;
    bool native_back() override;
    void set_system_back(bool available) override;

    zub_base::Result<void, std::string> prepare_snapshot(std::optional<RNode> node) override;
    SnapshotResult snapshot() override;
    std::optional<Point> snapshot_origin() override;
    SnapshotResult snapshot_chrome() override;
    void decode_image(std::uint64_t request, zub_spec::SharedBytes bytes) override;
    std::optional<zub_spec::BitmapInfo> image_info(zub_spec::BitmapId bitmap) override;
    zub_spec::ImageProperties image_properties(zub_spec::BitmapId bitmap) override;
    void encode_image(std::uint64_t request, zub_spec::BitmapId bitmap, zub_spec::ImageFormat format,
                      const zub_spec::EncodeOptions& options) override;
    std::vector<zub_spec::ImageFormat> image_encode_formats() override;
    void release_image(zub_spec::BitmapId bitmap) override;
    void render_bitmap(std::uint64_t request, zub_spec::DisplayList ops, double width, double height,
                       double scale) override;
    void render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>& pages,
                    const zub_spec::PdfInfo& info) override;
    zub_spec::Support window_image_support() override;
    std::vector<zub_spec::FontFamilyInfo> font_families() override;
    zub_spec::TextMetrics measure_text(std::string_view text, const zub_spec::TextFont& font) override;
    bool ui_idle() override;

    RNode root_node() override;
    WindowRootReply open_window_root(const zub_spec::WindowOptions& options, bool auxiliary) override;
    bool adopt_window_root(RNode node, void* native_content, double width, double height) override;
    void remove_window_root(RNode node) override;
    void set_root_size(RNode node, double width, double height) override;
    void fit_window(RNode node, double width, double height) override;
    void add_extra_layout_root(RNode node, double width, double height) override;
    void drop_extra_layout_root(RNode node) override;
    void close_native_window(RNode root) override;
    void quit_app() override;
    void focus_native_window(RNode root) override;
    void set_native_window_title(RNode root, std::string_view title) override;
    void apply_window(RNode root, const zub_spec::WindowSetting& setting) override;
    void set_dock_menu(const std::vector<zub_spec::MenuItem>& items) override;
    void set_status_items(const std::vector<zub_spec::StatusItemSpec>& items) override;
    void set_app_progress(zub_spec::ProgressState state, double value) override;
    void set_dock_visible(bool visible) override;
    void set_keep_running(bool keep_running) override;
    std::optional<Rect> native_window_frame(RNode root) override;
    std::vector<zub_spec::Monitor> monitors() override;
    void set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>& shortcuts) override;
    SnapshotResult snapshot_of(RNode node) override;
    zub_spec::Support capability(zub_spec::Cap cap) override;
    void attach_refresh(RNode node) override;
    void set_presented(RNode node, bool presented) override;
    bool supports_lifecycle(zub_spec::Lifecycle phase) override;

    void present(std::uint64_t presentation, const zub_spec::PresentSpec& spec) override;
    void dismiss(std::uint64_t presentation) override;
    void open_url(std::string_view url) override;
    zub_spec::Support share_support() override;
    bool share(const zub_spec::ShareSpec& spec, std::optional<RNode> anchor) override;
    std::vector<zub_spec::Application> application_handlers(std::string_view url) override;
    void open_url_with_application(std::string_view url, std::string_view application,
                                   zub_spec::OpenUrlCompletion completion) override;
    void defer_system_gestures(std::uint8_t edges) override;
    void set_status_bar_hidden(bool hidden) override;

    void install_list(RNode node, list::ListDriver driver) override;
    CellStep list_prepare_cell(RNode node, CellKey cell, const zub_spec::Handle& view, std::size_t row,
                               bool header) override;
    void list_store_cell(RNode node, CellKey cell, RNode root, BuiltRow built, std::size_t row, bool header) override;
    void list_layout_cell(RNode node, CellKey cell) override;
    void list_layout_cell_width(RNode node, CellKey cell, double width) override;
    std::optional<double> list_cell_height(RNode node, CellKey cell) override;
    std::vector<CellKey> list_cell_keys(RNode node) override;
    void list_recycle_cell(RNode node, CellKey cell) override;
    void list_release_cell(RNode node, CellKey cell) override;
    void list_pin_cell(RNode node, CellKey cell) override;
    void list_reload(RNode node) override;
    void list_splice(RNode node, std::vector<zub_spec::props::RowDelta> edits) override;

    void set_undo_state(const zub_spec::UndoState& state) override;
    void set_edit_state(zub_spec::EditState state) override;
    zub_spec::Modifiers modifiers() override;

    void list_scroll_to_end(RNode node) override;
    void list_scroll_to_row(RNode node, std::size_t row) override;
    void list_set_selected(RNode node, std::vector<std::size_t> rows) override;
    void list_set_editing(RNode node, bool editing) override;
    std::shared_ptr<list::ListDriver> list_driver(RNode node) override;

    void install_tree(RNode node, tree_driver::TreeDriver driver) override;
    TreeCellStep tree_prepare_cell(RNode node, CellKey cell, const zub_spec::Handle& view) override;
    void tree_store_cell(RNode node, CellKey cell, RNode root, BuiltItem built) override;
    void tree_layout_cell(RNode node, CellKey cell) override;
    void tree_layout_cell_width(RNode node, CellKey cell, double width) override;
    void tree_layout_cell_size(RNode node, CellKey cell, double width, double height) override;
    std::optional<double> tree_cell_height(RNode node, CellKey cell) override;
    void tree_recycle_cell(RNode node, CellKey cell) override;
    void tree_reload(RNode node) override;
    void tree_set_expanded(RNode node, std::uint64_t token, bool expanded) override;
    void tree_set_selected(RNode node, std::vector<std::uint64_t> tokens) override;
    void tree_reveal(RNode node, std::uint64_t token) override;
    std::shared_ptr<tree_driver::TreeDriver> tree_driver(RNode node) override;

    void set_drag_source(RNode node, zub_spec::DragSource source) override;
    void set_drop_target(RNode node, const zub_spec::transfer::Target& target) override;
    void set_context_menu_fn(RNode node, zub_spec::MenuBuilder builder) override;
    void set_button_menu(RNode node, zub_spec::MenuBuilder builder) override;
    std::optional<zub_spec::MenuBuilder> context_menu_of(RNode node) override;

private:
    struct Slot {
        std::uint32_t version = 0; // odd while occupied
        std::uint32_t next_free = 0; // free-list link (0: end)
        std::unique_ptr<NodeData> data;
    };

    RNode insert_node(std::unique_ptr<NodeData> data);
    std::unique_ptr<NodeData> free_slot(RNode key);
    RNode new_root_node(zub_spec::Handle view);
    // The node itself or its nearest ancestor with a view; roots entry 0 when the walk leaves the tree.
    RNode native_ancestor_from(RNode start, const char* what);
    std::size_t native_index(RNode ancestor, RNode target);
    bool count_before(RNode node, RNode target, std::size_t& count);
    void insert_native(RNode ancestor, RNode child);
    void remove_native(RNode ancestor, RNode child);
    void collect_and_release(RNode node);
    WindowEntry* root_entry(RNode node);
    const zub_spec::Handle* view_of(RNode node);
    void add_menu_families(const std::vector<zub_spec::MenuItem>& items);
    void add_family(std::string_view id);
    // Where a context menu of the node is shown; none (with the warning logged) when nothing shows it.
    std::optional<RNode> menu_target(RNode node, std::string_view warning);

    // A cell node made by the tree: the list or outline whose cell view it
    // holds, and the scope made for it, which goes with the node.
    struct CellNode {
        RNode owner;
        CellKey cell = 0;
        bool outline = false;
        zub_reactive::Scope scope;
    };
    RNode new_cell_node(RNode owner, CellKey cell, const zub_spec::Handle& view, LayoutRef layout, bool outline);
    // A cell node is going: its record (when it still names the node) goes
    // with it, the row's scope disposed and its rebind dropped.
    void forget_cell_node(RNode root);
    // Drops every bound cell of a list or outline being replaced.
    void destroy_cells_of(RNode owner);
    std::optional<double> cell_width(RNode owner, std::optional<double> requested);
    void send_list_patch(RNode node, zub_spec::props::ListPatch patch);
    void send_tree_patch(RNode node, zub_spec::props::TreePatch patch);

    std::unique_ptr<zub_spec::Toolkit> m_toolkit;
    std::vector<Slot> m_slots;
    std::uint32_t m_free_head = 0; // 0: no free slot (slot 0 is the sentinel)
    std::size_t m_live = 0;
    std::vector<WindowEntry> m_roots;
    std::vector<std::pair<std::string_view, zub_spec::Handle>> m_pending_releases;

    std::unordered_map<RNode, std::vector<EventHandler>, RNodeHash> m_handlers;
    std::unordered_map<RNode, std::vector<zub_spec::GestureKind>, RNodeHash> m_gestures;
    std::unordered_map<RNode, RNode, RNodeHash> m_element_outer;
    std::unordered_map<RNode, RNode, RNodeHash> m_element_target;
    std::unordered_map<RNode, ContextMenuModel, RNodeHash> m_context_menus;
    std::unordered_map<RNode, zub_spec::MenuBuilder, RNodeHash> m_button_menus;
    std::unordered_map<RNode, ListState, RNodeHash> m_lists;
    std::unordered_map<RNode, TreeState, RNodeHash> m_outlines;
    std::unordered_map<RNode, CellNode, RNodeHash> m_cell_nodes;
    std::set<std::string, std::less<>> m_id_families;
    std::size_t m_implicit_anim_count = 0;
    bool m_layout_needed = true;
};

} // namespace zub_core::tree
