#pragma once

// Test support: a GLib main loop on a thread of its own that stands for the
// application's main thread (every posted step runs there), and a tree on
// the recording toolkit whose identified nodes sit at rectangles a test sets.

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <zub_core/layout/layout.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_script/script.hpp>
#include <zub_script_protocol/request.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace script_support {

using zub_core::tree::RNode;
using zub_core::tree::TreeOps;
using zub_geometry::Rect;
using zub_script::Reply;
using zub_script::Retry;
using zub_script::Step;
using zub_spec::testing::MockToolkit;

// The process's stand-in main thread, started on first use; it installs the
// main-thread poster, which is process-wide and installed once.
class MainThread {
public:
    static MainThread& get();

    // Runs `f` there and waits for it.
    template <class F>
    auto run(F&& f) -> decltype(f())
    {
        using R = decltype(f());
        std::packaged_task<R()> task(std::forward<F>(f));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }
    void post(std::function<void()> job);
    std::thread::id id() const { return m_id; }

private:
    MainThread();
    std::thread::id m_id;
    void* m_context = nullptr;
};

// Every child at the rectangle the test gave it.
class AtRects final : public zub_core::layout::Layout {
public:
    std::shared_ptr<std::map<RNode, Rect>> rects = std::make_shared<std::map<RNode, Rect>>();
    zub_geometry::Size measure(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_spec::Proposal p) const override
    {
        return { p.width.value_or(800), p.height.value_or(600) };
    }
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children, Rect) const override
    {
        for (RNode child : children) {
            auto it = rects->find(child);
            cx.place_child(child, it != rects->end() ? it->second : Rect {});
        }
    }
};

// A tree of identified nodes on the recording toolkit, installed on the
// calling thread, with a log of the events each node's handlers saw.
class ScriptTree {
public:
    ScriptTree();
    ~ScriptTree();

    RNode add(std::string_view kind, const std::any& props, std::string id, Rect rect);
    RNode button(std::string id, Rect rect = { 10, 10, 100, 40 }, bool enabled = true);
    RNode field(std::string id, Rect rect = { 10, 60, 200, 30 });
    RNode label(std::string id, std::string text, Rect rect = { 10, 100, 200, 20 });
    void layout();
    // Every event dispatched to the node is logged as "<id>:<event name>".
    void record(RNode node, std::string name);
    // And with the event itself.
    std::vector<std::pair<std::string, zub_spec::Event>> events;
    std::vector<std::string> names() const;

    MockToolkit* kit = nullptr;
    RNode root;
    RNode board;
    AtRects* board_layout = nullptr;

private:
    int m_window = 0;
};

// Reads a step from its JSON text (failing the test when it does not read).
Step step_of(std::string_view json);

} // namespace script_support
