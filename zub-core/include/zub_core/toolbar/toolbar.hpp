#pragma once

// Each window's toolbar, composed from the item lists pieces contribute
// while they are built. Contributions are merged per window at turn end, in
// a fixed order, and the toolkit gets only the difference from what it last
// accepted. The toolkit addresses items by slot ids that stay stable for the
// window's life; value and menu ids behind them may change freely.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/toolbar.hpp>

namespace zub_core::toolbar {

using zub_spec::ToolbarItem;
using zub_spec::ToolbarOp;
using zub_spec::ToolbarPatch;
using zub_spec::ToolbarValue;
using ValueCallback = zub_base::SharedFunction<void(const ToolbarValue&)>;

// The window that currently shows a document tab; contributions made inside
// the tab follow it to another window.
class DocumentWindow {
public:
    static DocumentWindow create(tree::RNode window);
    tree::RNode get() const { return *m_cell; }
    // A new window asks for a recomposition.
    void set(tree::RNode window) const;
    friend bool operator==(const DocumentWindow&, const DocumentWindow&) = default;

private:
    explicit DocumentWindow(std::shared_ptr<tree::RNode> cell) : m_cell(std::move(cell)) {}
    std::shared_ptr<tree::RNode> m_cell;
};

// ---- Contributions

std::uint64_t register_contribution(Chrome chrome, std::vector<ToolbarItem> items);
std::uint64_t register_contribution_gated(Chrome chrome, std::vector<ToolbarItem> items, PageGate gate);
void update_contribution(std::uint64_t token, std::vector<ToolbarItem> items);
void relabel_contribution(std::uint64_t token,
                          const std::vector<std::pair<std::string, std::optional<std::string>>>& labels);
void unregister_contribution(std::uint64_t token);
// Retires the callbacks of the given items that no contribution uses any more.
void forget_closures(const std::vector<ToolbarItem>& items);
// Recomposes at the end of the turn, or at once outside any batch or flush.
void schedule_recompose();
void chrome_changed();
// Changes one item's state without a recomposition.
void patch_chrome(Chrome chrome, const ToolbarPatch& patch);
void patch_toolbar(const ToolbarPatch& patch);
bool apply_to_model(std::vector<ToolbarItem>& items, const ToolbarPatch& patch);
bool toggle_sidebar(tree::RNode window);
void forget_window(tree::RNode window);
void reset_toolbars();

// ---- Recomposition

void recompose_windows();
// 1 ranks first, then 2, 0, 3, and 4 and 5 last.
int placement_rank(zub_spec::ToolbarPlacement placement);
ToolbarItem shape_of(const ToolbarItem& item);
struct BarDiff {
    std::vector<ToolbarOp> edits;
    std::vector<ToolbarPatch> patches;
};
BarDiff diff_bar(const std::vector<ToolbarItem>& old_items, const std::vector<ToolbarItem>& new_items);

// ---- Values and slots

std::uint64_t register_toolbar_value(ValueCallback callback);
// The id behind a slot in use, else the id itself.
std::uint64_t resolve_slot(std::uint64_t id);
void dispatch_toolbar_value(std::uint64_t id, const ToolbarValue& value);
// Acts on an item as the user would (automation).
void synthesize_toolbar_value(std::uint64_t id, const ToolbarValue& value);
// The toolkit's answer; false when the focused window's bar has no search item.
bool focus_toolbar_search();
std::vector<ToolbarItem> toolbar_model();
// What the toolkit last accepted for the window (empty when nothing was).
std::vector<ToolbarItem> delivered(tree::RNode window);

} // namespace zub_core::toolbar
