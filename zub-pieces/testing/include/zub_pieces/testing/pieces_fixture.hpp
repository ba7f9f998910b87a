#pragma once

// Pieces built on the recording toolkit: a tree installed for the length of
// one test, a main queue the test drains by hand, and a scope that owns what
// the builds make.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_base/testing/log_capture.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/testing/main_queue.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace pieces_support {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_core::tree::Tree;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;

// The process's main queue; jobs wait until the test runs them.
using zub_core::testing::main_queue;
using zub_core::testing::MainQueue;

using zub_base::testing::LogCapture;

class PiecesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_queue().clear();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<Tree>(std::move(toolkit), root_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        scope = zub_reactive::Scope::root().create_child();
        kit->clear_calls();
    }

    void TearDown() override
    {
        if (scope.is_alive())
            scope.dispose();
        zub_reactive::flush_sync();
        main_queue().run_all();
        zub_core::tree::uninstall_tree();
    }

    // Builds the piece under the root, in the test's scope.
    template <class P>
    RNode build(P piece)
    {
        return scope.enter([&] {
            BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
    }

    MockView& view(RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
        EXPECT_TRUE(handle.has_value());
        return MockToolkit::view(*handle);
    }
    template <class T>
    const T& props_of(RNode node)
    {
        const T* p = view(node).props_as<T>();
        EXPECT_NE(p, nullptr);
        static const T none {};
        return p ? *p : none;
    }
    template <class T>
    std::vector<T> patches(RNode node)
    {
        return view(node).patches_as<T>();
    }
    std::vector<RNode> children(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) {
            std::vector<RNode> out;
            auto& tree = static_cast<Tree&>(t);
            if (auto* data = tree.node(node))
                out = data->children;
            return out;
        });
    }
    std::string kind(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return std::string(t.node_kind(node).value_or("")); });
    }
    std::size_t handler_count(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.handlers_for(node).size(); });
    }
    // The toolkit reports an event for the node.
    void emit(RNode node, zub_spec::Event event) { kit->emit(node.id(), std::move(event)); }
    // Ends the turn: runs the dirty reactions, then what was posted to the main queue.
    void settle()
    {
        zub_reactive::flush_sync();
        main_queue().run_all();
        zub_reactive::flush_sync();
    }

    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;

private:
    int m_window = 0;
};

} // namespace pieces_support
