#include <zub_reactive/runtime.hpp>

#include <fmt/core.h>

#include <zub_base/panic.hpp>
#include <zub_reactive/detail/entry.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

thread_local constinit RuntimeCell* t_cell = nullptr;

namespace {

// 0: not yet initialised, 1: alive, 2: destroyed at thread exit.
thread_local constinit std::uint8_t t_state = 0;

struct RuntimeStorage {
    ~RuntimeStorage()
    {
        // From here on every access panics instead of touching freed memory,
        // including accesses made by the destructors of the runtime's values.
        RuntimeCell* cell = t_cell;
        t_cell = nullptr;
        t_state = 2;
        delete cell;
    }
};

} // namespace

RuntimeCell* init_cell()
{
    if (t_state == 2)
        zub_base::panic("zub-reactive: the reactive runtime of this thread was used after the thread's storage was destroyed");
    static thread_local RuntimeStorage storage;
    (void)storage;
    t_cell = new RuntimeCell;
    t_state = 1;
    return t_cell;
}

void panic_runtime_in_use()
{
    zub_base::panic("zub-reactive: the reactive runtime is already in use on this thread (reactive state was used from "
                    "a value operation, an equality test or a destructor that runs inside a runtime step)");
}

void panic_cell_in_use() { zub_base::panic("zub-reactive: a value cell is in use by a write"); }

void panic_disposed_read(const std::source_location& created_at)
{
    zub_base::panic(fmt::format("zub-reactive: read of disposed Signal created at {}:{}:{} (use try_with in closures "
                                "that can outlive their scope)",
                                created_at.file_name(), created_at.line(), created_at.column()));
}

Runtime::Runtime()
{
    ScopeData root_data;
    root = scopes.insert(std::move(root_data));
    current_owner = root;
}

Node& Runtime::node(NodeKey key)
{
    Node* found = nodes.get(key);
    if (!found)
        zub_base::panic("zub-reactive: stale node key");
    return *found;
}

NodeKey create_node(Runtime& rt, NodeKind kind, ScopeKey owner, const std::source_location& site)
{
    ScopeData* scope = rt.scopes.get(owner);
    Node node;
    node.owner = owner;
    node.created_at = site;
    node.kind = kind;
    node.depth = scope ? scope->depth : 0;
    node.seq = rt.next_seq++;
    NodeKey key = rt.nodes.insert(std::move(node));
    // The insertion may not have moved the scope table, but look it up again
    // rather than rely on that.
    if (ScopeData* owner_data = rt.scopes.get(owner))
        owner_data->owned_nodes.push_back(key);
    return key;
}

std::vector<Job> clear_sources(Runtime& rt, NodeKey key)
{
    Node& node = rt.node(key);
    for (NodeKey source : node.sources) {
        if (Node* s = rt.find(source))
            swap_remove_first(s->observers, key);
    }
    node.sources.clear();
    std::vector<Job> cleanups;
    if (!node.cleanups.empty())
        cleanups.swap(node.cleanups);
    return cleanups;
}

void run_cleanups(std::vector<Job>& cleanups)
{
    // Each is consumed by its call; a panic leaves the rest to be destroyed
    // uncalled with the vector.
    for (auto& cleanup : cleanups) {
        Job taken = std::move(cleanup);
        taken();
    }
}

bool node_is_live(NodeKey key)
{
    RtStep step;
    return step->nodes.contains(key);
}

} // namespace zub_reactive::detail

namespace zub_reactive {

using namespace detail;

std::optional<RunId> active_run()
{
    RtStep step;
    auto& stack = step->observer_stack;
    if (stack.empty() || stack.back().key.is_null())
        return std::nullopt;
    return stack.back().key;
}

void recover_from_panic()
{
    std::vector<Job> dropped;
    {
        RtStep step;
        Runtime& rt = step.rt();
        rt.flushing = false;
        rt.flush_scheduled = false;
        rt.batch_depth = 0;
        dropped.swap(rt.turn_end_once);
        // Reactions still waiting in the queue, or in the pass that the panic
        // interrupted, must queue again on their next change: marking skips
        // a node that is already marked or queued.
        auto release = [&](NodeKey key) {
            if (Node* node = rt.find(key)) {
                node->queued = false;
                node->state = NodeState::Clean;
            }
        };
        for (NodeKey key : rt.pending)
            release(key);
        for (std::size_t i = rt.pass_position; i < rt.pass.size(); ++i)
            release(rt.pass[i]);
        rt.pending.clear();
        rt.pass.clear();
        rt.pass_position = 0;
        rt.observer_stack.clear();
        rt.current_owner = rt.root;
    }
    // Dropped uncalled, after the step, in case a destructor uses the runtime.
}

} // namespace zub_reactive
