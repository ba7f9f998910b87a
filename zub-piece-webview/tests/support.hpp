#pragma once

// The web view on the recording toolkit: a tree installed for one test body
// on a thread of its own (so per-thread counters start over), the engine
// tests' main and delayed queues, and a recording renderer for
// "zub.piece.webview" whose views keep the props and every patch they got.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <zub_async/task.hpp>
#include <zub_base/log.hpp>
#include <zub_base/testing/log_capture.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/testing/main_queue.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_core/tree/tree.hpp>
#include <zub_piece_webview/renderer.hpp>
#include <zub_piece_webview/testing/capture.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/render.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace webview_support {

using webview_testing::Captured;
using webview_testing::spawn_capture;

using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
using zub_spec::testing::MockToolkit;
using zub_spec::testing::MockView;
namespace wv = zub_piece_webview;
using zub_base::testing::on_fresh_thread;

// The main and delayed queues the engine's own service tests drain by hand.
inline zub_core::testing::MainQueue& queues() { return zub_core::testing::main_queue().hold_delayed(); }

using zub_base::testing::LogCapture;

// A tree on the recording toolkit with the recording web view renderer.
class WebHarness {
public:
    explicit WebHarness(bool with_renderer = true)
    {
        queues().clear();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        if (with_renderer) {
            zub_spec::Renderer renderer;
            renderer.kind = wv::WEBVIEW_KIND;
            renderer.make = [](zub_spec::Toolkit&, const std::any&, zub_spec::NodeId) { return MockToolkit::make_view(); };
            renderer.update = [](zub_spec::Toolkit&, const zub_spec::Handle&, const std::any&) {};
            renderer.measure = zub_spec::render::fill_measure;
            kit->renderers().register_renderer(renderer);
        }
        zub_spec::Handle root_view = kit->adopt(&m_window);
        zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
        kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
        root = zub_core::tree::with_tree([](TreeOps& t) { return t.root_node(); });
        scope = zub_reactive::Scope::root().create_child();
    }
    ~WebHarness()
    {
        if (scope.is_alive())
            scope.dispose();
        zub_reactive::flush_sync();
        queues().run_all();
        zub_core::tree::uninstall_tree();
        queues().clear();
    }
    WebHarness(const WebHarness&) = delete;
    WebHarness& operator=(const WebHarness&) = delete;

    template <class P>
    RNode build(P piece)
    {
        return scope.enter([&] {
            BuildCx cx(root);
            return zub_core::build::build(std::move(piece), cx);
        });
    }
    // Runs `f` inside the test's scope (what it creates belongs to it).
    template <class F>
    decltype(auto) in_scope(F&& f)
    {
        return scope.enter(std::forward<F>(f));
    }

    MockView& view(RNode node)
    {
        auto handle = zub_core::tree::with_tree([&](TreeOps& t) { return t.node_handle_any(node); });
        if (!handle)
            throw std::runtime_error("the node has no view");
        return MockToolkit::view(*handle);
    }
    const wv::WebProps& props(RNode node)
    {
        const auto* p = view(node).props_as<wv::WebProps>();
        if (!p)
            throw std::runtime_error("the node has no web view props");
        return *p;
    }
    std::vector<wv::WebPatch> patches(RNode node) { return view(node).patches_as<wv::WebPatch>(); }
    std::vector<std::string> patch_kinds(RNode node)
    {
        std::vector<std::string> out;
        for (const auto& p : patches(node))
            out.emplace_back(p.kind_name());
        return out;
    }
    void emit(RNode node, zub_spec::Event event) { kit->emit(node.id(), std::move(event)); }
    void emit(RNode node, std::string_view name, double code, std::string payload)
    {
        emit(node, wv::renderer_event(name, code, std::move(payload)));
    }
    // Ends the turn: results the toolkit holds back, the dirty reactions, then what was posted.
    void settle()
    {
        kit->deliver_pending();
        zub_reactive::flush_sync();
        queues().run_all();
        zub_reactive::flush_sync();
    }
    // Lets timers fire once, then settles; answers their delays.
    std::vector<std::uint32_t> fire_timers()
    {
        auto delays = queues().delays();
        queues().run_delayed();
        settle();
        return delays;
    }

    MockToolkit* kit = nullptr;
    RNode root;
    zub_reactive::Scope scope;

private:
    int m_window = 0;
};

// The text of a renderer event; empty for any other event.
inline std::string payload_of(const zub_spec::Event& event)
{
    const auto* custom = event.get_if<zub_spec::events::Custom>();
    return custom ? custom->text : std::string();
}

} // namespace webview_support
