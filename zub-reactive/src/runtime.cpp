#include <zub_reactive/runtime.hpp>

#include <fmt/core.h>

#include <zub_base/panic.hpp>
#include <zub_reactive/detail/entry.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

thread_local constinit RuntimeCell* t_cell __attribute__((tls_model("initial-exec"))) = nullptr;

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

namespace {

// Moves observer.sources[from] to [to] and tells the source where its mirror now is.
void move_source(Runtime& rt, Node& observer, std::uint32_t from, std::uint32_t to)
{
    Edge edge = observer.sources[from];
    observer.sources[to] = edge;
    if (Node* source = rt.find(edge.key))
        source->observers[edge.slot].slot = to;
}

void swap_sources(Runtime& rt, Node& observer, std::uint32_t i, std::uint32_t j)
{
    if (i == j)
        return;
    Edge a = observer.sources[i];
    move_source(rt, observer, j, i);
    observer.sources[j] = a;
    if (Node* source = rt.find(a.key))
        source->observers[a.slot].slot = j;
}

// Removes source.observers[at] by moving the last entry into its place.
void remove_observer_at(Runtime& rt, Node& source, std::uint32_t at)
{
    auto& list = source.observers;
    if (at >= list.size())
        return;
    if (at + 1 != list.size()) {
        Edge moved = list.back();
        list[at] = moved;
        if (Node* observer = rt.find(moved.key))
            observer->sources[moved.slot].slot = at;
    }
    list.pop_back();
}

// Removes observer.sources[at], keeping the entries read by a run in progress
// before the cursor.
void remove_source_at(Runtime& rt, Node& observer, std::uint32_t at)
{
    auto& list = observer.sources;
    if (at >= list.size())
        return;
    auto last = static_cast<std::uint32_t>(list.size() - 1);
    if (at < observer.cursor) {
        std::uint32_t prefix_end = observer.cursor - 1;
        if (at != prefix_end)
            move_source(rt, observer, prefix_end, at);
        if (prefix_end != last)
            move_source(rt, observer, last, prefix_end);
        --observer.cursor;
    } else if (at != last) {
        move_source(rt, observer, last, at);
    }
    list.pop_back();
    if (observer.cursor > list.size())
        observer.cursor = static_cast<std::uint32_t>(list.size());
}

void drop_sources_from(Runtime& rt, Node& node, std::size_t from)
{
    if (from >= node.sources.size()) {
        node.cursor = static_cast<std::uint32_t>(node.sources.size());
        return;
    }
    for (std::size_t i = from; i < node.sources.size(); ++i) {
        const Edge& edge = node.sources[i];
        if (Node* source = rt.find(edge.key))
            remove_observer_at(rt, *source, edge.slot);
    }
    node.sources.resize(from);
    node.cursor = static_cast<std::uint32_t>(from);
}

std::vector<Job> take_cleanups(Node& node)
{
    std::vector<Job> cleanups;
    if (!node.cleanups.empty())
        cleanups.swap(node.cleanups);
    return cleanups;
}

} // namespace

void record_source(Runtime& rt, NodeKey observer_key, Node& observer, NodeKey source_key, Node& source)
{
    auto& list = observer.sources;
    std::uint32_t at = observer.cursor;
    // Last run's entry for this source, if any, is moved up to the cursor.
    for (std::uint32_t i = at; i < list.size(); ++i) {
        if (list[i].key == source_key) {
            swap_sources(rt, observer, i, at);
            ++observer.cursor;
            return;
        }
    }
    auto source_slot = static_cast<std::uint32_t>(list.size());
    list.push_back({ source_key, static_cast<std::uint32_t>(source.observers.size()) });
    source.observers.push_back({ observer_key, source_slot });
    swap_sources(rt, observer, source_slot, at);
    ++observer.cursor;
}

std::vector<Job> clear_sources(Runtime& rt, NodeKey key)
{
    Node& node = rt.node(key);
    drop_sources_from(rt, node, 0);
    return take_cleanups(node);
}

void end_retrack_in(Runtime& rt, Node& node) noexcept { drop_sources_from(rt, node, node.cursor); }

void end_retrack(NodeKey key) noexcept
{
    RtStep step;
    if (Node* node = step->find(key))
        end_retrack_in(step.rt(), *node);
}

void unlink_observers(Runtime& rt, Node& node)
{
    for (const Edge& edge : node.observers) {
        if (Node* observer = rt.find(edge.key))
            remove_source_at(rt, *observer, edge.slot);
    }
    node.observers.clear();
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
        for (const QueuedRun& queued : rt.pending)
            release(queued.key);
        for (std::size_t i = rt.pass_position; i < rt.pass.size(); ++i)
            release(rt.pass[i].key);
        rt.pending.clear();
        rt.pass.clear();
        rt.pass_position = 0;
        rt.observer_stack.clear();
        rt.current_owner = rt.root;
    }
    // Dropped uncalled, after the step, in case a destructor uses the runtime.
}

} // namespace zub_reactive
