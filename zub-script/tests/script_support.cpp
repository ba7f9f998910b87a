#include "script_support.hpp"

#include <glib.h>

#include <zub_core/tree/tree.hpp>
#include <zub_reactive/main_thread.hpp>

namespace script_support {

MainThread& MainThread::get()
{
    static MainThread* thread = new MainThread; // runs until the process ends
    return *thread;
}

MainThread::MainThread()
{
    auto* context = g_main_context_new();
    m_context = context;
    std::promise<std::thread::id> started;
    std::thread([context, &started] {
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        started.set_value(std::this_thread::get_id());
        g_main_loop_run(loop);
    }).detach();
    m_id = started.get_future().get();
    zub_reactive::install_main_poster([this](zub_reactive::Job job) {
        auto* boxed = new zub_reactive::Job(std::move(job));
        post([boxed] {
            std::unique_ptr<zub_reactive::Job> owned(boxed);
            try {
                (*owned)();
            } catch (...) {
                // A step's panic reaches its waiter as a reply; the loop goes on.
            }
        });
    });
    // Timers of the main-thread executor (the conformance engine's waits).
    zub_reactive::install_delayed_poster([context](std::uint32_t delay_ms, zub_reactive::Job job) {
        auto* boxed = new zub_reactive::Job(std::move(job));
        GSource* source = g_timeout_source_new(delay_ms);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                std::unique_ptr<zub_reactive::Job> owned(static_cast<zub_reactive::Job*>(data));
                (*owned)();
                return G_SOURCE_REMOVE;
            },
            boxed, nullptr);
        g_source_attach(source, context);
        g_source_unref(source);
    });
}

void MainThread::post(std::function<void()> job)
{
    auto* boxed = new std::function<void()>(std::move(job));
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, static_cast<GMainContext*>(m_context));
    g_source_unref(source);
}

ScriptTree::ScriptTree()
{
    auto toolkit = std::make_unique<MockToolkit>();
    kit = toolkit.get();
    zub_spec::Handle root_view = kit->adopt(&m_window);
    zub_core::tree::install_tree(std::make_unique<zub_core::tree::Tree>(std::move(toolkit), root_view, 800, 600));
    kit->set_event_sink(zub_spec::EventSink(&zub_core::tree::enqueue_native_event));
    auto layout = std::make_shared<AtRects>();
    board_layout = layout.get();
    zub_core::tree::with_tree([&](TreeOps& t) {
        root = t.root_node();
        board = t.create_node("zub.container", zub_spec::props::ContainerProps {}, layout, {}, true, false, {});
        t.attach(root, board);
    });
}

ScriptTree::~ScriptTree() { zub_core::tree::uninstall_tree(); }

RNode ScriptTree::add(std::string_view kind, const std::any& props, std::string id, Rect rect)
{
    RNode node = zub_core::tree::with_tree([&](TreeOps& t) {
        RNode n = t.create_node(kind, props, std::make_shared<zub_core::layout::LeafLayout>(), {}, true, false, {});
        t.attach(board, n);
        t.set_id(n, id);
        return n;
    });
    (*board_layout->rects)[node] = rect;
    record(node, id);
    layout();
    return node;
}

RNode ScriptTree::button(std::string id, Rect rect, bool enabled)
{
    zub_spec::props::ButtonProps props;
    props.title = id;
    props.enabled = enabled;
    return add("zub.button", props, std::move(id), rect);
}

RNode ScriptTree::field(std::string id, Rect rect) { return add("zub.text_field", zub_spec::props::TextFieldProps {}, std::move(id), rect); }

RNode ScriptTree::label(std::string id, std::string text, Rect rect)
{
    return add("zub.label", zub_spec::props::LabelProps { .text = std::move(text) }, std::move(id), rect);
}

void ScriptTree::layout()
{
    zub_core::tree::with_tree([](TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
}

void ScriptTree::record(RNode node, std::string name)
{
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.on_event(node, zub_core::tree::EventHandler([this, name](const zub_spec::Event& e) {
            events.emplace_back(name, e);
        }));
    });
}

std::vector<std::string> ScriptTree::names() const
{
    std::vector<std::string> out;
    for (const auto& [who, e] : events)
        out.push_back(who + ":" + std::string(e.name()));
    return out;
}

Step step_of(std::string_view json)
{
    auto step = zub_script_protocol::read_step(json);
    EXPECT_TRUE(step.is_ok()) << json;
    return step.is_ok() ? step.release_value() : Step(zub_script_protocol::ops::WaitIdle {});
}

} // namespace script_support
