#pragma once

// Modifier tests on the pieces fixture: tiny pieces to decorate, labels of
// a size their text gives, the layout of the window, and the warnings logged.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <zub_base/log.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace modifier_support {

using pieces_support::main_queue;

using zub_core::build::BuildCx;
using zub_core::layout::Flex;
using zub_core::tree::RNode;
using zub_core::tree::Tree;
using zub_core::tree::TreeOps;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_spec::Proposal;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

// A label of a fixed natural size (the toolkit's label size, see the fixture).
struct Tile : zub_pieces::decorators::Decorate<Tile> {
    explicit Tile(std::string t = "tile") : text(std::move(t)) {}
    std::string text;
    RNode build(BuildCx& cx) &&
    {
        return cx.leaf("zub.label", zub_spec::props::LabelProps { .text = std::move(text) }, Flex {});
    }
};

// A layout-only piece with no native view anywhere below it.
struct Bare : zub_pieces::decorators::Decorate<Bare> {
    RNode build(BuildCx& cx) && { return zub_core::build::build_absent(cx); }
};

// A row or column of children, on the engine's stack layout.
struct Stack : zub_pieces::decorators::Decorate<Stack> {
    Stack(zub_core::layout::Axis axis, double spacing, std::vector<zub_core::build::AnyPiece> children)
        : axis(axis), spacing(spacing), children(std::move(children))
    {
    }
    zub_core::layout::Axis axis;
    double spacing;
    std::vector<zub_core::build::AnyPiece> children;
    RNode build(BuildCx& cx) &&
    {
        RNode node = cx.native("zub.container", zub_spec::props::ContainerProps {},
                               std::make_shared<zub_core::layout::StackLayout>(spacing, zub_core::layout::Across::Start, axis), Flex {}, false);
        BuildCx inner(node);
        zub_core::build::build_each(std::move(children), inner);
        return node;
    }
};

// The warnings logged while it lives.
class Warnings {
public:
    Warnings()
        : m_observer([this](const zub_base::log::Record& r) {
            if (r.level == zub_base::log::Level::Warn)
                messages.emplace_back(r.message);
        })
    {
    }
    std::vector<std::string> messages;

private:
    zub_base::log::Observer m_observer;
};

class ModifierFixture : public pieces_support::PiecesTest {
public:
    void SetUp() override
    {
        PiecesTest::SetUp();
        // A label whose text is "WxH" measures W by H whatever it is offered; others 40 by 20.
        kit->set_measure([](const MockView& view, Proposal) {
            Size size { 40, 20 };
            if (const auto* label = view.props_as<zub_spec::props::LabelProps>()) {
                double w = 0, h = 0;
                if (std::sscanf(label->text.c_str(), "%lfx%lf", &w, &h) == 2)
                    size = { w, h };
            }
            return size;
        });
    }

    template <class F>
    decltype(auto) with(F&& f)
    {
        return zub_core::tree::with_tree([&](TreeOps& ops) -> decltype(auto) { return f(static_cast<Tree&>(ops)); });
    }

    using PiecesTest::build;
    using PiecesTest::emit;
    // Builds the piece under `parent` inside the test's scope.
    template <class P>
    RNode build(P&& piece, RNode parent)
    {
        BuildCx cx(parent);
        return scope.enter([&] { return zub_core::build::build(std::forward<P>(piece), cx); });
    }

    RNode parent(RNode node)
    {
        return with([&](Tree& t) { return t.parent_of(node).value_or(RNode::null()); });
    }
    zub_core::tree::NodeData data(RNode node)
    {
        return with([&](Tree& t) {
            const zub_core::tree::NodeData* d = t.node(node);
            if (!d) {
                ADD_FAILURE() << "no such node";
                return zub_core::tree::NodeData {};
            }
            return *d;
        });
    }
    bool has_view(RNode node)
    {
        return with([&](Tree& t) { return t.node_handle_any(node).has_value(); });
    }
    // Lays the window out at that size.
    void layout_at(double width, double height)
    {
        with([&](Tree& t) {
            t.set_root_size(root, width, height);
            t.layout_if_needed();
        });
    }
    Rect frame(RNode node)
    {
        return with([&](Tree& t) { return t.node_frame(node).value_or(Rect {}); });
    }
    void flush() { zub_reactive::flush_sync(); }
};

} // namespace modifier_support
