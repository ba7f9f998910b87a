// Propagation, the flush and turns.

#include <zub_reactive/flush.hpp>

#include <algorithm>

#include <zub_base/log.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

namespace {

constexpr int MAX_ROUNDS = 8;

// Sorts the pass by (class, depth, creation order). Creation order is
// unique, so an unstable sort gives the order of a stable one; a pass queued
// in order, the common case, is only looked over.
void sort_pass(Runtime& rt)
{
    if (!std::is_sorted(rt.pass.begin(), rt.pass.end()))
        std::sort(rt.pass.begin(), rt.pass.end());
}

// One round's passes: drains `pending` until reactions queue nothing more.
void run_passes()
{
    std::uint32_t round;
    {
        RtStep step;
        round = ++step->round_serial;
    }
    for (;;) {
        {
            RtStep step;
            Runtime& rt = step.rt();
            if (rt.pending.empty())
                return;
            rt.pass.clear();
            rt.pass.swap(rt.pending);
            rt.pass_position = 0;
            sort_pass(rt);
        }
        while (run_next_reaction(round)) {
        }
    }
}

// Marking's worklist takes all of a node's observers but the first, last first.
[[gnu::always_inline]] inline void defer_rest(std::vector<Runtime::Mark>& worklist, const EdgeList& observers,
                                              NodeState state)
{
    for (std::size_t i = observers.size(); i-- > 1;)
        worklist.push_back({ observers[i], state });
}

} // namespace

bool refuse_run(Node& node, std::optional<std::source_location>& warn)
{
    if (node.run_count == RERUN_CAP + 1)
        warn = node.created_at;
    node.queued = false;
    node.state = NodeState::Clean;
    return false;
}

void warn_rerun_cap(const std::source_location& site)
{
    ZUB_WARN("zub_reactive",
             "zub-reactive: effect created at {}:{}:{} exceeded the re-run cap; skipping it for the rest of this drain "
             "(the next source write re-arms it)",
             site.file_name(), site.line(), site.column());
}

void mark_observers(Runtime& rt, NodeKey key, NodeState state)
{
    auto& worklist = rt.mark_worklist;
    worklist.clear();
    // Each observer of the node and what lies behind it, depth first: a
    // node's first observer is visited next, straight away, and the others
    // wait on the worklist, pushed in reverse so that the last-in-first-out
    // walk visits them in stored order. A chain of memos never touches it,
    // nor do the node's own observers, however many. Marking changes no
    // node's list of observers.
    for (const Edge& root_edge : rt.node(key).observers) {
        Edge edge = root_edge;
        NodeState observer_state = state;
        for (;;) {
            Node* observer = rt.find(edge.key);
            // A link kept from the observer's previous run, not yet read again
            // by the run in progress, is no dependency of that run.
            if (observer && observer->reads_now(edge.slot) && observer->state < observer_state) {
                observer->state = observer_state;
                if (observer->kind == NodeKind::Memo && !observer->observers.empty()) {
                    defer_rest(worklist, observer->observers, NodeState::Check);
                    edge = observer->observers.front();
                    observer_state = NodeState::Check;
                    continue;
                }
                if (observer->kind == NodeKind::Reaction && !observer->queued) {
                    observer->queued = true;
                    rt.pending.push_back(
                        { (std::uint64_t { observer->cls } << 32) | observer->depth, observer->seq, edge.key });
                }
            }
            if (worklist.empty())
                break;
            edge = worklist.back().observer;
            observer_state = worklist.back().state;
            worklist.pop_back();
        }
    }
}

void batch_enter()
{
    RtStep step;
    ++step->batch_depth;
}

void batch_leave_unwinding() noexcept
{
    RtStep step;
    if (step->batch_depth > 0)
        --step->batch_depth;
}

void batch_leave()
{
    bool flush;
    {
        RtStep step;
        Runtime& rt = step.rt();
        if (rt.batch_depth > 0)
            --rt.batch_depth;
        flush = rt.batch_depth == 0 && !rt.flushing && (!rt.pending.empty() || !rt.turn_end_once.empty());
    }
    if (flush)
        flush_sync();
}

void write_check(NodeKey key, WriteOp& op)
{
    SharedFn<void()> scheduler;
    {
        RtStep step;
        Runtime& rt = step.rt();
        Node* node = rt.find(key);
        if (!node || !node->value)
            return;
        ValueCell* cell = node->value.get();
        retain_cell(cell);
        CellRef share(cell);
        if (cell->in_use != 0)
            zub_base::panic("zub-reactive: wrote to a Signal while a with()/try_with() read of it is still in flight — "
                            "the write would be lost. Finish the read closure first (copy the value out with get()) "
                            "and write after it returns.");
        bool changed;
        {
            struct Exclusive {
                ValueCell* cell;
                explicit Exclusive(ValueCell* c) : cell(c) { cell->in_use = -1; }
                ~Exclusive() { cell->in_use = 0; }
            } exclusive(cell);
            changed = op.apply(op.self, *cell);
        }
        if (!changed)
            return;
        node->changed_at = rt.clock++;
        mark_observers(rt, key, NodeState::Dirty);
        if (rt.batch_depth == 0 && !rt.flushing && !rt.flush_scheduled) {
            rt.flush_scheduled = true;
            scheduler = rt.scheduler;
        }
    }
    if (scheduler)
        scheduler();
}

NodeKey create_signal_node(ScopeKey owner, CellRef cell, const std::source_location& site)
{
    RtStep step;
    Runtime& rt = step.rt();
    NodeKey key = create_node(rt, NodeKind::Source, owner, site);
    rt.node(key).value = std::move(cell);
    return key;
}

} // namespace zub_reactive::detail

namespace zub_reactive {

using namespace detail;

void flush_sync()
{
    {
        RtStep step;
        if (step->flushing)
            return;
        step->flushing = true;
    }
    for (int round = 1;; ++round) {
        run_passes();

        std::vector<Job> once;
        std::size_t hook_count;
        {
            RtStep step;
            Runtime& rt = step.rt();
            rt.flushing = false;
            rt.flush_scheduled = false;
            once.swap(rt.turn_end_once);
            // Hooks are only ever appended, so the ones registered now are the first `hook_count`.
            hook_count = rt.turn_end_hooks.size();
        }
        run_cleanups(once);
        for (std::size_t i = 0; i < hook_count; ++i) {
            SharedFn<void()> hook;
            {
                RtStep step;
                hook = step->turn_end_hooks[i];
            }
            hook();
        }

        RtStep step;
        Runtime& rt = step.rt();
        if (rt.pending.empty())
            return;
        if (round == MAX_ROUNDS) {
            rt.flushing = false;
            ZUB_WARN("zub_reactive",
                     "zub-reactive: turn-end callbacks still scheduling work after {} rounds; deferring the rest to "
                     "the next turn",
                     MAX_ROUNDS);
            return;
        }
        rt.flushing = true;
    }
}

void flush_now()
{
    std::uint32_t saved;
    {
        RtStep step;
        saved = std::exchange(step->batch_depth, 0);
    }
    struct Restore {
        std::uint32_t depth;
        ~Restore()
        {
            RtStep step;
            step->batch_depth = depth;
        }
    } restore { saved };
    flush_sync();
}

void at_turn_end(Job f)
{
    {
        RtStep step;
        Runtime& rt = step.rt();
        if (rt.batch_depth > 0 || rt.flushing) {
            rt.turn_end_once.push_back(std::move(f));
            return;
        }
    }
    f();
}

void on_turn_end(zub_base::UniqueFunction<void()> f)
{
    SharedFn<void()> hook(std::move(f));
    RtStep step;
    step->turn_end_hooks.push_back(std::move(hook));
}

void install_scheduler(zub_base::UniqueFunction<void()> scheduler)
{
    SharedFn<void()> installed(std::move(scheduler));
    RtStep step;
    std::swap(step->scheduler, installed);
    // The previous scheduler is released after the step, when `installed` goes.
}

} // namespace zub_reactive
