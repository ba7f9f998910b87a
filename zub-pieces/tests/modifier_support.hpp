#pragma once

// A tree on the recording toolkit for modifier tests, installed as this
// thread's tree for one test; a tiny leaf piece to decorate; the queue of
// tasks posted to the main thread; and the warnings the tree logs.

#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <zub_base/log.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/stack.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace modifier_support {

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

// A row (axis 1) or column (axis 0) of children, on the engine's stack layout.
struct Stack : zub_pieces::decorators::Decorate<Stack> {
    Stack(std::uint8_t axis, double spacing, std::vector<zub_core::build::AnyPiece> children)
        : axis(axis), spacing(spacing), children(std::move(children))
    {
    }
    std::uint8_t axis;
    double spacing;
    std::vector<zub_core::build::AnyPiece> children;
    RNode build(BuildCx& cx) &&
    {
        zub_spec::props::ContainerProps props;
        props.surface_style = true;
        RNode node = cx.native("zub.container", props,
                               std::make_shared<zub_core::layout::StackLayout>(spacing, 0, axis), Flex {}, false);
        BuildCx inner(node);
        zub_core::build::build_each(std::move(children), inner);
        return node;
    }
};

// Tasks posted with on_main, run when the test says.
struct MainQueue {
    std::mutex mutex;
    std::deque<zub_reactive::Job> jobs;

    std::size_t run()
    {
        std::size_t ran = 0;
        for (;;) {
            zub_reactive::Job job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty())
                    return ran;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            zub_core::tree::run_posted_or_defer(std::move(job));
            ++ran;
        }
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return jobs.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        jobs.clear();
    }
};

inline MainQueue& main_queue()
{
    static MainQueue* queue = [] {
        auto* q = new MainQueue;
        zub_reactive::install_main_poster([q](zub_reactive::Job job) {
            std::lock_guard lock(q->mutex);
            q->jobs.push_back(std::move(job));
        });
        return q;
    }();
    return *queue;
}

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

class ModifierFixture : public ::testing::Test {
public:
    template <class F>
    decltype(auto) with(F&& f)
    {
        return zub_core::tree::with_tree([&](TreeOps& ops) -> decltype(auto) { return f(static_cast<Tree&>(ops)); });
    }

    void SetUp() override
    {
        main_queue().clear();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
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
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<Tree>(std::move(toolkit), root_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = with([](Tree& t) { return t.root_node(); });
        scope = zub_reactive::Scope::child();
        kit->clear_calls();
    }

    void TearDown() override
    {
        scope.dispose();
        zub_core::tree::uninstall_tree();
        main_queue().clear();
    }

    // Builds the piece under `parent` (the root when none) inside the test's scope.
    template <class P>
    RNode build(P&& piece, std::optional<RNode> parent = std::nullopt)
    {
        BuildCx cx(parent.value_or(root));
        return scope.enter([&] { return zub_core::build::build(std::forward<P>(piece), cx); });
    }

    std::vector<RNode> children(RNode node)
    {
        return with([&](Tree& t) { return t.node(node)->children; });
    }
    std::string kind(RNode node)
    {
        return with([&](Tree& t) { return std::string(t.node_kind(node).value_or("")); });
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
    MockView& view_of(RNode node)
    {
        auto handle = with([&](Tree& t) { return t.node_handle_any(node); });
        return MockToolkit::view(*handle);
    }
    bool has_view(RNode node)
    {
        return with([&](Tree& t) { return t.node_handle_any(node).has_value(); });
    }
    // The node's frame after a layout of the root at the given size.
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
    // Reports the event as the toolkit would and runs the pump.
    void emit(RNode node, zub_spec::Event event)
    {
        kit->emit(node.id(), std::move(event));
        zub_core::tree::pump_events();
    }
    void flush() { zub_reactive::flush_sync(); }

    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;

private:
    int m_window = 0;
};

} // namespace modifier_support
