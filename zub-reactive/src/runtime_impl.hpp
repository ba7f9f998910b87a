#pragma once

// The per-thread runtime record, its node and scope records, and the one way
// to reach it: a short exclusive step (RtStep). Package-internal.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <unordered_map>
#include <utility>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/panic.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_reactive/detail/cells.hpp>
#include <zub_reactive/detail/context.hpp>
#include <zub_reactive/keys.hpp>

#include "slot_map.hpp"

namespace zub_reactive::detail {

using Job = zub_base::UniqueFunction<void()>;
using SpawnerFn = SharedFn<Job(zub_async::LocalFuture)>;

// One end of a dependency: the node at the other end and the position of the
// mirror entry in that node's list, so that unlinking never searches.
struct Edge {
    NodeKey key;
    std::uint32_t slot;
};

// A node's list of edges. Most nodes have one source or one observer, so a
// list of one is held in place, where the node's own line has it, and only a
// longer one is kept apart. The size of a std::vector, and the part of its
// interface the runtime uses.
class EdgeList {
public:
    EdgeList() noexcept : m_one {} { }
    EdgeList(EdgeList&& other) noexcept : m_one {} { take(other); }
    EdgeList& operator=(EdgeList&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    EdgeList(const EdgeList&) = delete;
    EdgeList& operator=(const EdgeList&) = delete;
    ~EdgeList() { release(); }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    Edge* data() noexcept { return m_capacity > 1 ? m_many : &m_one; }
    const Edge* data() const noexcept { return m_capacity > 1 ? m_many : &m_one; }
    Edge& operator[](std::size_t i) noexcept { return data()[i]; }
    const Edge& operator[](std::size_t i) const noexcept { return data()[i]; }
    const Edge& front() const noexcept { return data()[0]; }
    Edge& back() noexcept { return data()[m_size - 1]; }
    const Edge* begin() const noexcept { return data(); }
    const Edge* end() const noexcept { return data() + m_size; }

    void push_back(Edge edge)
    {
        if (m_size == m_capacity)
            grow();
        data()[m_size++] = edge;
    }
    void pop_back() noexcept { --m_size; }
    // Only ever shortens the list.
    void resize(std::size_t size) noexcept
    {
        if (size < m_size)
            m_size = static_cast<std::uint32_t>(size);
    }
    void clear() noexcept { m_size = 0; }

private:
    // Takes the other list's edges, leaving it empty; this one holds none.
    void take(EdgeList& other) noexcept
    {
        if (other.m_capacity > 1)
            m_many = other.m_many;
        else
            m_one = other.m_one;
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 1);
    }
    void grow()
    {
        if (m_capacity == 0xFFFF'FFFFu)
            zub_base::panic("zub-reactive: a node has too many edges");
        std::uint32_t capacity = m_capacity < 4 ? 4 : (m_capacity > 0x7FFF'FFFFu ? 0xFFFF'FFFFu : m_capacity * 2);
        Edge* grown = std::allocator<Edge>().allocate(capacity);
        std::copy_n(data(), m_size, grown);
        release();
        m_many = grown;
        m_capacity = capacity;
    }
    void release() noexcept
    {
        if (m_capacity > 1)
            std::allocator<Edge>().deallocate(m_many, m_capacity);
    }

    union {
        Edge m_one;
        Edge* m_many;
    };
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 1; // 1: the edge in place
};

// A slot of the node table is three cache lines: the first holds what
// marking and verification read, the second what a run and a read touch,
// the third what the flush's ordering, cleanups and disposal use.
struct Node {
    NodeState state = NodeState::Clean;
    NodeKind kind = NodeKind::Source;
    bool queued = false;
    // While a run re-records its sources, the entries before `cursor` are the
    // ones this run has read; the rest are last run's, dropped when it ends
    // unless read again. They stay linked only to spare the relinking: a
    // change to one of them does not mark the node (see `reads_now`). Equal
    // to the list's length outside such a run.
    std::uint32_t cursor = 0;
    EdgeList sources; // what this node read in its last run, in first-read order
    EdgeList observers; // the nodes whose last run read this one

    std::uint64_t changed_at = 0;
    std::uint64_t verified_at = 0;
    // The observer entry that last recorded this node as a source; lets a
    // read skip the duplicate scan when nothing was pushed since that entry.
    NodeKey tracked_by;
    std::uint64_t tracked_serial = 0;
    CellRef value;
    MemoFnRef compute;
    ScopeKey owner;
    SharedFn<void()> reaction;

    std::uint8_t cls = 1;
    std::uint32_t depth = 0;
    // The run counter of the flush: valid while `run_round` is the current round.
    std::uint32_t run_count = 0;
    std::uint32_t run_round = 0;
    std::uint64_t seq = 0;
    std::source_location created_at;
    std::vector<Job> cleanups;

    // Whether the source at `slot` of this node's list counts as read: always
    // outside a run; during one, only once the run has read it.
    bool reads_now(std::uint32_t slot) const noexcept { return slot < cursor; }
};

struct ScopeData {
    std::vector<ScopeKey> children;
    std::vector<NodeKey> owned_nodes;
    std::vector<Job> cleanups;
    ScopeKey parent = ScopeKey::null();
    std::unique_ptr<std::unordered_map<TypeId, std::unique_ptr<ContextValue>>> contexts;
    std::uint32_t depth = 0;
};

// A node whose sources are being verified: the copy of its source list is
// `count` keys of the runtime's scratch storage from `base`, `next` of them
// looked at so far.
struct VerifyFrame {
    NodeKey key;
    std::uint64_t verified_at;
    std::uint32_t base;
    std::uint32_t next;
    std::uint32_t count;
    bool changed;
    // Ends at the first source found changed (a reaction's verification).
    bool stop_at_change;
};

// A reaction waiting for its pass, with the order the pass runs it in: by
// class, then depth, then creation. None of these changes after creation,
// so the order is taken when the reaction is queued.
struct QueuedRun {
    std::uint64_t order; // class above depth
    std::uint64_t seq;
    NodeKey key;
    bool operator<(const QueuedRun& other) const noexcept
    {
        return order < other.order || (order == other.order && seq < other.seq);
    }
};

struct ObserverEntry {
    NodeKey key; // empty: an untracked section
    std::uint64_t serial;
};

struct Runtime {
    Runtime();

    SlotMap<Node, NodeKey> nodes;
    SlotMap<ScopeData, ScopeKey> scopes;
    std::vector<ObserverEntry> observer_stack;
    std::uint64_t push_serial = 0;
    std::vector<QueuedRun> pending;
    std::vector<SharedFn<void()>> turn_end_hooks;
    std::vector<Job> turn_end_once;
    ScopeKey root;
    ScopeKey current_owner;
    std::uint64_t clock = 1;
    std::uint64_t next_seq = 0;
    SharedFn<void()> scheduler;
    SpawnerFn spawner;
    std::uint32_t batch_depth = 0;
    bool flushing = false;
    bool flush_scheduled = false;

    // Working storage kept between uses so that marking, sorting and
    // verifying allocate nothing once warm.
    struct Mark {
        Edge observer; // the observer and the position of its mirror entry
        NodeState state;
    };
    std::vector<Mark> mark_worklist;
    std::vector<QueuedRun> pass;   // the reactions of the pass in progress
    std::size_t pass_position = 0; // the next key of `pass` to process
    std::vector<NodeKey> scratch;  // stacked copies of source lists
    // The verifications in progress, innermost last: memos in a chain are
    // verified one frame each here rather than one call each on the stack.
    std::vector<VerifyFrame> verify_stack;
    std::uint32_t round_serial = 0;

    Node& node(NodeKey key);
    Node* find(NodeKey key) noexcept { return nodes.get(key); }
    bool scope_alive(ScopeKey key) const noexcept { return scopes.contains(key); }
};

struct RuntimeCell {
    std::intptr_t in_use = 0;
    Runtime rt;
};

// Every user of the package is linked statically, so the fast TLS model is safe.
extern thread_local constinit RuntimeCell* t_cell __attribute__((tls_model("initial-exec")));
RuntimeCell* init_cell();
[[noreturn]] void panic_runtime_in_use();

// Takes this thread's runtime exclusively for one step.
class RtStep {
public:
    RtStep()
    {
        RuntimeCell* cell = t_cell;
        if (!cell) [[unlikely]]
            cell = init_cell();
        if (cell->in_use != 0) [[unlikely]]
            panic_runtime_in_use();
        cell->in_use = -1;
        m_cell = cell;
    }
    ~RtStep() { m_cell->in_use = 0; }
    RtStep(const RtStep&) = delete;
    RtStep& operator=(const RtStep&) = delete;

    Runtime& rt() const noexcept { return m_cell->rt; }
    Runtime* operator->() const noexcept { return &m_cell->rt; }

private:
    RuntimeCell* m_cell;
};

// Node creation and detachment, with the runtime held.
NodeKey create_node(Runtime& rt, NodeKind kind, ScopeKey owner, const std::source_location& site);
std::vector<Job> clear_sources(Runtime& rt, NodeKey key);
// The same for a node about to run again: the old sources stay linked so that
// the run can keep those it reads again in place, but mark the node only once
// read again; end_retrack drops the rest. False when the node's cleanups were
// taken into `cleanups`, to run before the node is entered.
inline bool begin_retrack(Node& node, std::vector<Job>& cleanups)
{
    node.cursor = 0;
    if (node.cleanups.empty())
        return true;
    cleanups.swap(node.cleanups);
    return false;
}
void end_retrack(NodeKey key) noexcept;
void end_retrack_in(Runtime& rt, Node& node) noexcept;
// Records `source` as read by the observer's run in progress.
void record_source(Runtime& rt, NodeKey observer_key, Node& observer, NodeKey source_key, Node& source);
// Removes every observer's record of the node as a source.
void unlink_observers(Runtime& rt, Node& node);
void track_read(Runtime& rt, NodeKey source);
void mark_observers(Runtime& rt, NodeKey key, NodeState state);

// Runs taken cleanups in order with the runtime free; on a panic the rest are destroyed uncalled.
void run_cleanups(std::vector<Job>& cleanups);

// Runs the next reaction of the flush's pass in progress as a run of flush
// round `round`; false once the pass is done.
bool run_next_reaction(std::uint32_t round);
// Counts a queued reaction's run in flush round `round`; false past the
// re-run cap, when the reaction is settled unrun and `warn` is set on its
// first skip, for warn_rerun_cap with the runtime free.
inline constexpr std::uint32_t RERUN_CAP = 100;
bool refuse_run(Node& node, std::optional<std::source_location>& warn);
inline bool admit_run(Node& node, std::uint32_t round, std::optional<std::source_location>& warn)
{
    if (node.run_round != round) {
        node.run_round = round;
        node.run_count = 0;
    }
    if (++node.run_count <= RERUN_CAP) [[likely]]
        return true;
    return refuse_run(node, warn);
}
void warn_rerun_cap(const std::source_location& site);
// Answers the node's change stamp afterwards (0 for a gone node).
std::uint64_t refresh_memo(NodeKey key);

// Removes an element by moving the last one into its place.
template <class T>
bool swap_remove_first(std::vector<T>& list, const T& value) noexcept
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) {
            if (i + 1 != list.size())
                list[i] = std::move(list.back());
            list.pop_back();
            return true;
        }
    }
    return false;
}

} // namespace zub_reactive::detail
