#pragma once

// A stand-in for the tree behind `LayoutOps`: a table of child nodes whose
// sizes follow the proposal, with baselines, flex records and children, and a
// record of every measurement and placement. A node with a layout of its own
// is measured and placed through it, so nested layouts work as in the tree.

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/layout/layout.hpp>

namespace zub_core::layout::fake {

using SizeFn = std::function<Size(Proposal)>;
using BaselineFn = std::function<std::optional<double>(Size)>;

// A view of a fixed size, whatever it is offered.
inline SizeFn fixed(double width, double height)
{
    return [=](Proposal) { return Size { width, height }; };
}

// Text of a natural width in lines of a given height: narrower offers wrap it.
inline SizeFn text(double natural_width, double line_height)
{
    return [=](Proposal p) {
        const double w = p.width ? std::min(*p.width, natural_width) : natural_width;
        const double lines = w > 0 ? std::ceil(natural_width / w) : 1;
        return Size { w, lines * line_height };
    };
}

// Takes what it is offered; its natural size where nothing is.
inline SizeFn filling(double width, double height)
{
    return [=](Proposal p) { return Size { p.width.value_or(width), p.height.value_or(height) }; };
}

struct Node {
    SizeFn size = fixed(0, 0);
    BaselineFn baseline {}; // none: no baseline
    Flex flex {};
    std::vector<RNode> children {};
    LayoutRef layout {};
};

struct Placement {
    RNode parent;
    RNode child;
    Rect rect;
    bool native = false;
};

class FakeOps final : public LayoutOps {
public:
    // The node whose layout runs; measure_leaf asks its size function.
    static constexpr RNode SELF { 0, 1 };

    FakeOps() { m_nodes[SELF] = {}; }

    RNode add(Node node)
    {
        const RNode key { m_next++, 1 };
        m_nodes[key] = std::move(node);
        return key;
    }
    RNode leaf(SizeFn size, Flex flex = {}) { return add({ std::move(size), {}, flex }); }
    RNode leaf(double width, double height, Flex flex = {}) { return leaf(fixed(width, height), flex); }
    RNode with_baseline(double width, double height, double baseline)
    {
        return add({ fixed(width, height), [=](Size) { return std::optional<double>(baseline); } });
    }
    RNode group(std::vector<RNode> children, Flex flex = {}) { return add({ fixed(0, 0), {}, flex, std::move(children) }); }
    RNode transparent(std::vector<RNode> children)
    {
        Flex f;
        f.transparent = true;
        return group(std::move(children), f);
    }
    RNode spacer()
    {
        Flex f;
        f.spacer = true;
        return leaf(fixed(0, 0), f);
    }
    Node& node(RNode key) { return m_nodes.at(key); }
    void set_self(SizeFn size) { m_nodes[SELF].size = std::move(size); }

    // What happened.
    std::vector<Proposal> proposals(RNode child) const
    {
        std::vector<Proposal> out;
        for (const auto& [node, p] : m_measured) {
            if (node == child)
                out.push_back(p);
        }
        return out;
    }
    std::size_t measure_count(RNode child) const { return proposals(child).size(); }
    std::optional<Rect> placed(RNode child) const
    {
        std::optional<Rect> last;
        for (const auto& p : m_placements) {
            if (p.child == child)
                last = p.rect;
        }
        return last;
    }
    const std::vector<Placement>& placements() const { return m_placements; }
    int overflow_reports() const { return m_overflows; }
    const std::vector<Size>& scroll_contents() const { return m_scroll_contents; }
    // One entry per question, true when the scrolling was vertical.
    const std::vector<bool>& inset_queries() const { return m_inset_queries; }
    double scroll_inset = 0;
    void forget()
    {
        m_measured.clear();
        m_placements.clear();
        m_scroll_contents.clear();
        m_inset_queries.clear();
        m_overflows = 0;
    }

    // LayoutOps
    Size measure_child(RNode child, Proposal proposal) override
    {
        auto it = m_nodes.find(child);
        if (it == m_nodes.end())
            return {};
        m_measured.emplace_back(child, proposal);
        auto& n = it->second;
        if (!n.layout)
            return n.size(proposal);
        auto layout = n.layout;
        auto children = n.children;
        Current in(*this, child);
        return layout->measure(*this, children, proposal);
    }
    void place_child(RNode child, Rect rect) override { place(child, rect, false); }
    void place_child_native(RNode child, Rect rect) override { place(child, rect, true); }
    Flex flex_of(RNode child) override
    {
        auto it = m_nodes.find(child);
        return it == m_nodes.end() ? Flex {} : it->second.flex;
    }
    std::vector<RNode> children_of(RNode child) override
    {
        auto it = m_nodes.find(child);
        return it == m_nodes.end() ? std::vector<RNode> {} : it->second.children;
    }
    Size measure_leaf(Proposal proposal) override { return m_nodes.at(m_current).size(proposal); }
    std::optional<double> baseline_of(RNode child, Size size) override
    {
        auto it = m_nodes.find(child);
        if (it == m_nodes.end())
            return std::nullopt;
        auto& n = it->second;
        if (!n.layout)
            return n.baseline ? n.baseline(size) : std::nullopt;
        auto layout = n.layout;
        auto children = n.children;
        Current in(*this, child);
        return layout->baseline(*this, children, size);
    }
    void set_scroll_content(Size size) override { m_scroll_contents.push_back(size); }
    double scroll_bar_inset(bool vertical) override
    {
        m_inset_queries.push_back(vertical);
        return scroll_inset;
    }
    void report_overflow() override { ++m_overflows; }

private:
    struct Current {
        Current(FakeOps& ops, RNode node)
            : ops(ops)
            , saved(ops.m_current)
        {
            ops.m_current = node;
        }
        ~Current() { ops.m_current = saved; }
        FakeOps& ops;
        RNode saved;
    };

    void place(RNode child, Rect rect, bool native)
    {
        m_placements.push_back({ m_current, child, rect, native });
        auto it = m_nodes.find(child);
        if (it == m_nodes.end() || !it->second.layout)
            return;
        auto layout = it->second.layout;
        auto children = it->second.children;
        Current in(*this, child);
        layout->place(*this, children, { 0, 0, rect.width, rect.height });
    }

    std::map<RNode, Node> m_nodes;
    std::uint32_t m_next = 1;
    RNode m_current = SELF;
    std::vector<std::pair<RNode, Proposal>> m_measured;
    std::vector<Placement> m_placements;
    std::vector<Size> m_scroll_contents;
    std::vector<bool> m_inset_queries;
    int m_overflows = 0;
};

inline Proposal offer(std::optional<double> w, std::optional<double> h) { return { w, h }; }
// An absent dimension of a proposal.
inline constexpr std::nullopt_t ANY = std::nullopt;

} // namespace zub_core::layout::fake

// Readable failures for the geometry types.
namespace zub_geometry {
inline void PrintTo(const Rect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) { *os << s.width << " x " << s.height; }
} // namespace zub_geometry
