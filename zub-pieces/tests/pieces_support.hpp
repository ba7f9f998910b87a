#pragma once

// Pieces built for real on the recording toolkit: a tree installed for one
// test, a scope the pieces are built in (disposed at the end), the main
// queue the test drains by hand, and the native views to look at.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

#include "services_support.hpp"

namespace pieces_support {

using services_support::queues;
using zub_core::build::BuildCx;
using zub_core::build::RNode;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

class PieceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queues().clear();
        tree = std::make_unique<services_support::MockTree>();
        kit = tree->kit;
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        scope = zub_reactive::Scope::root().create_child();
    }

    void TearDown() override
    {
        scope.dispose();
        zub_reactive::flush_sync();
        queues().run_main();
        tree.reset();
        queues().clear();
    }

    // Builds a piece under the window root inside the test's scope.
    template <class P>
    RNode build(P&& piece, RNode parent = {})
    {
        BuildCx cx(parent.is_null() ? root : parent);
        return scope.enter([&] { return zub_core::build::build(std::forward<P>(piece), cx); });
    }

    // Runs what a turn end runs: the flush, then the main-thread tasks.
    void settle()
    {
        zub_reactive::flush_sync();
        queues().run_main();
    }

    void layout()
    {
        zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    }

    MockView& view_of(RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
        EXPECT_TRUE(handle.has_value());
        return MockToolkit::view(*handle);
    }

    std::size_t child_count(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.child_count(node); });
    }

    std::vector<RNode> children(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) {
            auto& tree = static_cast<zub_core::tree::Tree&>(t);
            const auto* data = tree.node(node);
            return data ? data->children : std::vector<RNode> {};
        });
    }

    bool exists(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_exists(node); });
    }

    // Reports an event for the node as the backend does.
    void emit(RNode node, zub_spec::Event event) { kit->emit(node.id(), std::move(event)); }

    std::unique_ptr<services_support::MockTree> tree;
    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;
};

} // namespace pieces_support
