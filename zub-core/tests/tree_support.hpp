#pragma once

// A tree on the recording toolkit, installed as this thread's tree for the
// length of one test, and small layouts that place children where a test says.

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

#include "tree/seams.hpp"

namespace tree_support {

using zub_core::layout::Flex;
using zub_core::layout::Layout;
using zub_core::layout::LayoutOps;
using zub_core::layout::LayoutRef;
using zub_core::tree::RNode;
using zub_core::tree::Tree;
using zub_core::tree::TreeOps;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_spec::Proposal;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

// Children stacked top to bottom at their measured heights, full width.
class TestColumn final : public Layout {
public:
    Size measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const override
    {
        Size total {};
        for (RNode child : children) {
            Size s = cx.measure_child(child, Proposal { proposal.width, std::nullopt });
            total.width = std::max(total.width, s.width);
            total.height += s.height;
        }
        return total;
    }
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override
    {
        double y = 0;
        for (RNode child : children) {
            Size s = cx.measure_child(child, Proposal { bounds.width, std::nullopt });
            cx.place_child(child, Rect { 0, y, bounds.width, s.height });
            y += s.height;
        }
    }
    std::optional<double> baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const override
    {
        if (children.empty())
            return std::nullopt;
        Size s = cx.measure_child(children.front(), Proposal { size.width, std::nullopt });
        return cx.baseline_of(children.front(), s);
    }
};

// Every child at the rectangle the test set for it (the whole bounds when none).
class AtRects final : public Layout {
public:
    std::shared_ptr<std::map<RNode, Rect>> rects = std::make_shared<std::map<RNode, Rect>>();
    std::shared_ptr<int> measures = std::make_shared<int>(0);
    Size answer {};

    Size measure(LayoutOps&, const std::vector<RNode>&, Proposal) const override
    {
        ++*measures;
        return answer;
    }
    void place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const override
    {
        for (RNode child : children) {
            auto it = rects->find(child);
            cx.place_child(child, it != rects->end() ? it->second : bounds);
        }
    }
};

inline LayoutRef column() { return std::make_shared<TestColumn>(); }

class TreeFixture : public ::testing::Test {
protected:
    template <class F>
    decltype(auto) with(F&& f)
    {
        return zub_core::tree::with_tree([&](TreeOps& ops) -> decltype(auto) { return f(static_cast<Tree&>(ops)); });
    }

    void SetUp() override
    {
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&m_window);
        auto tree = std::make_unique<Tree>(std::move(toolkit), root_view, 800, 600);
        zub_core::tree::install_tree(std::move(tree));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = with([](Tree& t) { return t.root_node(); });
        kit->clear_calls();
    }

    void TearDown() override
    {
        zub_core::tree::seams::set_rtl(false);
        zub_core::tree::seams::set_reduce_motion(false);
        zub_core::tree::uninstall_tree();
    }

    RNode label(RNode parent, std::string text = "label")
    {
        return with([&](Tree& t) {
            RNode n = t.create_node("zub.label", zub_spec::props::LabelProps { .text = text },
                                    std::make_shared<zub_core::layout::LeafLayout>(), Flex {}, true, false, {});
            t.attach(parent, n);
            return n;
        });
    }

    RNode group(RNode parent, LayoutRef layout = column(), bool barrier = false)
    {
        return with([&](Tree& t) {
            RNode n = t.create_node("zub.layout", std::any {}, std::move(layout), Flex {}, false, barrier, {});
            t.attach(parent, n);
            return n;
        });
    }

    RNode container(RNode parent, LayoutRef layout = column(), bool barrier = false)
    {
        return with([&](Tree& t) {
            RNode n = t.create_node("zub.container", zub_spec::props::ContainerProps {}, std::move(layout), Flex {},
                                    true, barrier, {});
            t.attach(parent, n);
            return n;
        });
    }

    MockView& view_of(RNode node)
    {
        auto handle = with([&](Tree& t) { return t.node_handle_any(node); });
        return MockToolkit::view(*handle);
    }

    // The native children of a node's view, as the toolkit holds them, by node.
    std::vector<RNode> native_children(RNode node)
    {
        std::vector<RNode> out;
        for (const auto& child : view_of(node).children)
            out.push_back(RNode::from_id(MockToolkit::view(child).node));
        return out;
    }

    void layout() { with([](Tree& t) { t.layout_if_needed(); }); }

    MockToolkit* kit = nullptr;
    RNode root;

private:
    int m_window = 0;
};

} // namespace tree_support
