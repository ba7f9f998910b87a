#pragma once

// Layouts of navigation stacks, split views, inspectors and covers. Their
// native containers position the panes; these layouts only size them, at
// (0, 0) in each pane's own container. The shared cells belong to the piece
// that owns the container: it writes them and marks the tree for layout, and
// the next placement reads them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout {

// A size per pane that a pane reported for itself; it wins over every rule.
using PaneSizes = std::shared_ptr<std::map<RNode, Size>>;

class NavLayout final : public Layout {
public:
    // mode: 0 three columns, 1 one pane at a time, 2 and above compact.
    NavLayout(PaneSizes pane_sizes, std::shared_ptr<std::uint8_t> mode,
        std::shared_ptr<std::optional<RNode>> content_column, std::shared_ptr<std::optional<RNode>> sidebar,
        std::shared_ptr<bool> sidebar_shown, double sidebar_width);

    // Navigation stacks and nested split navigation: one pane at a time.
    static NavLayout stack(PaneSizes pane_sizes);

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    static constexpr double CONTENT_COLUMN_WIDTH = 240;

    const PaneSizes pane_sizes;
    const std::shared_ptr<std::uint8_t> mode;
    const std::shared_ptr<std::optional<RNode>> content_column;
    const std::shared_ptr<std::optional<RNode>> sidebar;
    const std::shared_ptr<bool> sidebar_shown;
    const double sidebar_width;
};

class SplitLayout final : public Layout {
public:
    // fraction: the first pane's share, clamped to 0 … 1; later panes get the rest each.
    SplitLayout(PaneSizes pane_sizes, std::shared_ptr<bool> vertical, std::shared_ptr<double> fraction);

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    const PaneSizes pane_sizes;
    const std::shared_ptr<bool> vertical;
    const std::shared_ptr<double> fraction;
};

// The first child is the main content, later children the inspector.
class InspectorLayout final : public Layout {
public:
    InspectorLayout(PaneSizes pane_sizes, std::shared_ptr<bool> shown, double inspector_width);

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    const PaneSizes pane_sizes;
    const std::shared_ptr<bool> shown;
    const double inspector_width;
};

// A presented cover: its content takes the size the presentation recorded,
// and nothing is placed before one is recorded.
class CoverLayout final : public Layout {
public:
    explicit CoverLayout(std::shared_ptr<std::optional<Size>> size);

    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override;
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override;

    const std::shared_ptr<std::optional<Size>> size;
};

} // namespace zub_core::layout
