// Reaction runs, memo refresh and dependency tracking.

#include <zub_reactive/reaction.hpp>

#include <zub_base/assert.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

namespace {

// Records a read of `source`, found as `src`, by the run on top of the
// observer stack.
[[gnu::always_inline]] inline void track_source(Runtime& rt, NodeKey source, Node& src)
{
    if (rt.observer_stack.empty())
        return;
    const ObserverEntry top = rt.observer_stack.back();
    if (top.key.is_null() || top.key == source)
        return;
    Node* observer = rt.find(top.key);
    if (!observer)
        return;
    // Most reads read again what the last run read in the same place, and
    // the link stays as it is. (A source is in the list once, so one this run
    // has read already is never the entry at the cursor.)
    const std::uint32_t at = observer->cursor;
    if (at < observer->sources.size() && observer->sources[at].key == source) [[likely]] {
        observer->cursor = at + 1;
        src.tracked_by = top.key;
        src.tracked_serial = top.serial;
        return;
    }
    if (src.tracked_by == top.key && src.tracked_serial == top.serial)
        return; // recorded by this very run
    // When nothing was pushed since this run began, every read of the run was
    // recorded with its mark, so a source without the mark is not recorded yet.
    if (rt.push_serial != top.serial) {
        for (std::uint32_t i = 0; i < at; ++i) {
            if (observer->sources[i].key == source) {
                src.tracked_by = top.key;
                src.tracked_serial = top.serial;
                return;
            }
        }
    }
    record_source(rt, top.key, *observer, source, src);
    src.tracked_by = top.key;
    src.tracked_serial = top.serial;
}

// Copies the node's value out when it is of `type`.
bool copy_value_out(Node& node, TypeId type, CopyOut copy, void* out)
{
    ValueCell* cell = node.value.get();
    if (!cell || cell->type != type)
        return false;
    if (cell->in_use < 0)
        panic_cell_in_use();
    copy(*cell, out);
    return true;
}

// A new share of the node's value cell, or none.
CellRef share_value(Node& node)
{
    if (!node.value)
        return {};
    retain_cell(node.value.get());
    return CellRef(node.value.get());
}

} // namespace

void track_read(Runtime& rt, NodeKey source)
{
    if (rt.observer_stack.empty())
        return;
    if (Node* src = rt.find(source))
        track_source(rt, source, *src);
}

void track(NodeKey key)
{
    RtStep step;
    track_read(step.rt(), key);
}

void push_untracked()
{
    RtStep step;
    step->observer_stack.push_back({ NodeKey {}, ++step->push_serial });
}

void pop_observer() noexcept
{
    RtStep step;
    if (!step->observer_stack.empty())
        step->observer_stack.pop_back();
}

bool enter_run(NodeKey key, ScopeKey& saved)
{
    RtStep step;
    Runtime& rt = step.rt();
    Node* node = rt.find(key);
    if (!node || !rt.scope_alive(node->owner))
        return false;
    saved = std::exchange(rt.current_owner, node->owner);
    rt.observer_stack.push_back({ key, ++rt.push_serial });
    return true;
}

void leave_run(ScopeKey saved) noexcept
{
    RtStep step;
    if (!step->observer_stack.empty())
        step->observer_stack.pop_back();
    step->current_owner = saved;
}

bool register_run_cleanup(zub_base::UniqueFunction<void()>& f)
{
    zub_base::UniqueFunction<void()> unused;
    RtStep step;
    Runtime& rt = step.rt();
    if (!rt.observer_stack.empty()) {
        if (Node* node = rt.find(rt.observer_stack.back().key)) {
            node->cleanups.push_back(std::move(f));
            return true;
        }
    }
    unused = std::move(f);
    return false;
}

namespace {


class SourceCopy;
std::uint64_t recompute_memo(NodeKey key, SourceCopy& copy);
std::uint64_t refresh_memo_at(NodeKey key, unsigned depth);

// Memos verified within memos are verified by recursion this deep at most;
// below that, a walk with a stack of its own takes over, so that a long
// chain does not take a frame of the call stack per memo.
constexpr unsigned MAX_RECURSION = 16;

// A copy of a node's source list, taken before the sources are refreshed
// (a refresh can run code that changes the list). Small lists are copied
// into the frame; longer ones are stacked in the runtime's scratch storage
// and read by index, since nested verifications push above them.
class SourceCopy {
public:
    SourceCopy() noexcept = default;
    SourceCopy(const SourceCopy&) = delete;
    SourceCopy& operator=(const SourceCopy&) = delete;
    ~SourceCopy()
    {
        if (m_stacked) [[unlikely]] {
            RtStep step;
            step->scratch.resize(m_base);
        }
    }

    // The node's sources from `from` on.
    [[gnu::always_inline]] void take(Runtime& rt, const Node& node, std::size_t from = 0)
    {
        m_count = node.sources.size() - from;
        if (m_count <= INLINE) [[likely]] {
            for (std::size_t i = 0; i < m_count; ++i)
                m_inline[i] = node.sources[from + i].key;
            return;
        }
        m_base = rt.scratch.size();
        m_stacked = true;
        for (std::size_t i = from; i < node.sources.size(); ++i)
            rt.scratch.push_back(node.sources[i].key);
    }

    std::size_t count() const noexcept { return m_count; }
    NodeKey at(Runtime& rt, std::size_t i) const noexcept { return m_stacked ? rt.scratch[m_base + i] : m_inline[i]; }
    void drop(Runtime& rt) noexcept
    {
        if (m_stacked) [[unlikely]] {
            rt.scratch.resize(m_base);
            m_stacked = false;
        }
    }

private:
    static constexpr std::size_t INLINE = 6;
    std::size_t m_count = 0;
    std::size_t m_base = 0;
    bool m_stacked = false;
    NodeKey m_inline[INLINE];
};

enum class Verify : std::uint8_t { StopAtFirstChange, RefreshAll };

// What bringing a source up to date takes, as far as one step can tell.
enum class Due : std::uint8_t { Nothing, Compute, Verify };

// Inside a step: how many of the node's sources, from the first, are up to
// date (signals and clean memos), so that their stamps count as they are;
// `changed` is set when one of those changed after the node's verification.
std::size_t up_to_date_sources(Runtime& rt, const Node& node, bool& changed)
{
    std::size_t i = 0;
    for (; i < node.sources.size(); ++i) {
        const Node* source = rt.find(node.sources[i].key);
        if (!source)
            continue;
        if (source->kind == NodeKind::Memo && source->state != NodeState::Clean)
            break;
        changed |= source->changed_at > node.verified_at;
    }
    return i;
}

// Inside a step: what the source `node` needs before its stamp counts. A memo
// in check whose own sources are all up to date is settled here: it is due
// to compute when one of them changed after it, else it is clean. `stamp` is
// set when nothing is due.
[[gnu::always_inline]] inline Due due_of(Runtime& rt, Node& node, std::uint64_t& stamp)
{
    if (node.kind != NodeKind::Memo || node.state == NodeState::Clean) {
        stamp = node.changed_at;
        return Due::Nothing;
    }
    if (node.state == NodeState::Dirty)
        return Due::Compute;
    bool changed = false;
    if (up_to_date_sources(rt, node, changed) < node.sources.size())
        return Due::Verify;
    if (changed)
        return Due::Compute;
    node.state = NodeState::Clean;
    stamp = node.changed_at;
    return Due::Nothing;
}

// Refreshes the copied sources in order and answers whether one shows a
// change after `verified_at`.
bool sources_changed(SourceCopy& copy, std::uint64_t verified_at, Verify mode, unsigned depth)
{
    bool changed = false;
    for (std::size_t i = 0; i < copy.count(); ++i) {
        NodeKey source;
        std::uint64_t changed_at = 0;
        Due due;
        {
            RtStep step;
            source = copy.at(step.rt(), i);
            Node* node = step->find(source);
            if (!node)
                continue;
            due = due_of(step.rt(), *node, changed_at);
        }
        // With the runtime free: computing and verifying run code.
        if (due == Due::Compute) {
            SourceCopy none;
            changed_at = recompute_memo(source, none);
        } else if (due == Due::Verify) {
            changed_at = refresh_memo_at(source, depth + 1);
        }
        if (changed_at > verified_at) {
            changed = true;
            if (mode == Verify::StopAtFirstChange)
                return true;
        }
    }
    return changed;
}


// Verifies the sources of a node in Check: whether one changed after the
// node's verification, refreshing the memos among them on the way, in order
// (every one for a memo; up to the first change for a reaction). A memo
// source in Check is verified the same way first, in a frame of the
// runtime's verify stack; each node's source list is copied before its
// sources are refreshed, since a refresh runs code that can change it.
class SourceWalk {
public:
    // Inside a step: the frame of the node to verify.
    SourceWalk(Runtime& rt, NodeKey key, const Node& node, bool stop_at_change)
        : m_floor(rt.verify_stack.size()), m_scratch_floor(rt.scratch.size())
    {
        push(rt, key, node, stop_at_change);
    }
    SourceWalk(const SourceWalk&) = delete;
    SourceWalk& operator=(const SourceWalk&) = delete;
    ~SourceWalk()
    {
        if (m_done) [[likely]]
            return;
        // Unwinding: the frames above the floor are this walk's (nested
        // walks have dropped theirs already).
        RtStep step;
        step->verify_stack.resize(m_floor);
        step->scratch.resize(m_scratch_floor);
    }

    // With the runtime free: answers whether a source of the node changed.
    bool run()
    {
        for (;;) {
            NodeKey memo;
            {
                RtStep step;
                Runtime& rt = step.rt();
                memo = next_to_compute(rt);
                if (memo.is_null()) {
                    m_done = true;
                    return m_root_changed;
                }
            }
            // A memo that must compute again, with the runtime free; its
            // stamp counts for the frame below it.
            SourceCopy none;
            std::uint64_t changed_at = recompute_memo(memo, none);
            RtStep step;
            VerifyFrame& frame = step->verify_stack.back();
            frame.changed |= changed_at > frame.verified_at;
        }
    }

private:
    static void push(Runtime& rt, NodeKey key, const Node& node, bool stop_at_change)
    {
        auto base = static_cast<std::uint32_t>(rt.scratch.size());
        for (const Edge& edge : node.sources)
            rt.scratch.push_back(edge.key);
        rt.verify_stack.push_back({ key, node.verified_at, base, 0, static_cast<std::uint32_t>(node.sources.size()),
                                    false, stop_at_change });
    }

    // Inside a step: walks until a memo must compute again (answered) or
    // the walk's own frame is done (the empty key, and m_root_changed is
    // set). A plain key, not an optional: the optional's flag and key were
    // stored piecewise and read back whole, a stall on every memo.
    NodeKey next_to_compute(Runtime& rt)
    {
        for (;;) {
            VerifyFrame& frame = rt.verify_stack.back();
            if (frame.next < frame.count && !(frame.stop_at_change && frame.changed)) {
                NodeKey source = rt.scratch[frame.base + frame.next++];
                Node* node = rt.find(source);
                if (!node)
                    continue;
                if (node->kind != NodeKind::Memo || node->state == NodeState::Clean) {
                    frame.changed |= node->changed_at > frame.verified_at;
                    continue;
                }
                if (node->state == NodeState::Dirty)
                    return source;
                if (node->sources.empty()) {
                    node->state = NodeState::Clean;
                    frame.changed |= node->changed_at > frame.verified_at;
                    continue;
                }
                push(rt, source, *node, false);
                continue;
            }
            // The frame is done.
            VerifyFrame done = frame;
            rt.verify_stack.pop_back();
            rt.scratch.resize(done.base);
            if (rt.verify_stack.size() == m_floor) {
                m_root_changed = done.changed;
                return {};
            }
            if (done.changed)
                return done.key;
            // No source changed: the memo's value stands.
            if (Node* node = rt.find(done.key)) {
                node->state = NodeState::Clean;
                VerifyFrame& below = rt.verify_stack.back();
                below.changed |= node->changed_at > below.verified_at;
            }
        }
    }

    std::size_t m_floor;
    std::size_t m_scratch_floor;
    bool m_done = false;
    bool m_root_changed = false;
};

// One run of a node's callable, as compute_in_owner makes it, with the
// closing bookkeeping folded into the caller's last step. On unwinding the
// guard pops the observer stack, restores the scope and keeps the sources
// read so far.
class RunFrame {
public:
    explicit RunFrame(NodeKey key) noexcept : m_key(key) {}
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;
    ~RunFrame()
    {
        if (m_closed)
            return;
        if (m_entered)
            leave_run(m_saved);
        end_retrack(m_key);
    }

    // Inside a step: owner scope current and the node pushed; false when the
    // node or its owner is gone.
    bool enter(Runtime& rt)
    {
        Node* node = rt.find(m_key);
        return node && enter(rt, *node);
    }
    // The same for the node, found by the caller in the same step.
    [[gnu::always_inline]] bool enter(Runtime& rt, const Node& node)
    {
        if (!rt.scope_alive(node.owner))
            return false;
        m_owner = node.owner;
        m_saved = std::exchange(rt.current_owner, node.owner);
        rt.observer_stack.push_back({ m_key, ++rt.push_serial });
        m_entered = true;
        return true;
    }
    bool entered() const noexcept { return m_entered; }

    // Inside a step: undoes enter and drops the sources the run did not read.
    // Answers the node, null when it is gone.
    Node* close(Runtime& rt) noexcept
    {
        m_closed = true;
        if (m_entered) {
            // Runs nest: whatever the run started has put back the node and
            // the scope it found.
            ZUB_ASSERT(!rt.observer_stack.empty() && rt.observer_stack.back().key == m_key);
            ZUB_ASSERT(rt.current_owner == m_owner);
            if (!rt.observer_stack.empty())
                rt.observer_stack.pop_back();
            rt.current_owner = m_saved;
        }
        Node* node = rt.find(m_key);
        if (node && node->cursor < node->sources.size())
            end_retrack_in(rt, *node);
        return node;
    }

private:
    NodeKey m_key;
    ScopeKey m_owner;
    ScopeKey m_saved;
    bool m_entered = false;
    bool m_closed = false;
};

// A value a compute left staged goes, however the refresh ends; `fn` is
// cleared once the value is stored.
struct DropStaged {
    MemoFn* fn;
    ~DropStaged()
    {
        if (fn)
            fn->drop_staged();
    }
};

void stamp(Runtime& rt, Node* node)
{
    std::uint64_t c = rt.clock++;
    if (node)
        node->verified_at = c;
}

} // namespace

NodeKey create_reaction_node(SharedFn<void()> reaction, std::uint8_t cls, const std::source_location& site)
{
    NodeKey key;
    std::optional<RunFrame> frame;
    {
        RtStep step;
        Runtime& rt = step.rt();
        key = create_node(rt, NodeKind::Reaction, rt.current_owner, site);
        Node& node = rt.node(key);
        node.reaction = reaction;
        node.cls = cls;
        frame.emplace(key);
        frame->enter(rt);
    }
    if (frame->entered())
        reaction();
    RtStep step;
    stamp(step.rt(), frame->close(step.rt()));
    return key;
}

namespace {

// A reaction's run once its sources are known to have changed; `copy` is
// dropped in its first step.
[[gnu::noinline]] void rerun_reaction(NodeKey key, SourceCopy& copy)
{
    SharedFn<void()> reaction;
    std::vector<Job> cleanups;
    RunFrame frame(key);
    bool entered = false;
    {
        RtStep step;
        Runtime& rt = step.rt();
        copy.drop(rt);
        Node* node = rt.find(key);
        if (!node || !node->reaction)
            return;
        reaction = node->reaction;
        node->state = NodeState::Clean;
        if (begin_retrack(*node, cleanups))
            entered = frame.enter(rt, *node);
    }
    if (!cleanups.empty()) {
        run_cleanups(cleanups);
        RtStep step;
        entered = frame.enter(step.rt());
    }
    if (entered)
        reaction();
    RtStep step;
    stamp(step.rt(), frame.close(step.rt()));
}

// A memo's compute run again, its value kept when it differs; answers the
// change stamp. `copy` is dropped in its first step.
[[gnu::noinline]] std::uint64_t recompute_memo(NodeKey key, SourceCopy& copy)
{
    MemoFnRef compute;
    std::vector<Job> cleanups;
    RunFrame frame(key);
    bool entered = false;
    {
        RtStep step;
        Runtime& rt = step.rt();
        copy.drop(rt);
        Node* node = rt.find(key);
        if (!node)
            return 0;
        if (!node->compute)
            return node->changed_at;
        compute = node->compute;
        if (begin_retrack(*node, cleanups))
            entered = frame.enter(rt, *node);
    }
    if (!cleanups.empty()) {
        run_cleanups(cleanups);
        RtStep step;
        entered = frame.enter(step.rt());
    }
    DropStaged drop_staged { compute.get() };
    if (entered)
        compute->compute();

    RtStep step;
    Runtime& rt = step.rt();
    Node* node = frame.close(rt);
    if (!node)
        return 0;
    if (!entered)
        return node->changed_at; // the owner is gone: nothing computed, the state stays
    std::uint64_t c = rt.clock;
    node->verified_at = c;
    node->state = NodeState::Clean;
    ValueCell* kept = compute->settle(node->value.get());
    if (!kept)
        return node->changed_at; // equal to the value kept: no change
    drop_staged.fn = nullptr;
    if (kept != node->value.get())
        node->value.reset(kept);
    node->changed_at = c;
    rt.clock = c + 1;
    return c;
}

} // namespace

bool run_next_reaction(std::uint32_t round)
{
    SourceCopy copy;
    NodeKey key;
    bool check = false;
    bool skipped = false;
    bool changed = false;
    std::uint64_t verified_at = 0;
    NodeKey due_source;
    Due due = Due::Nothing;
    std::optional<std::source_location> over_cap;
    {
        RtStep step;
        Runtime& rt = step.rt();
        if (rt.pass_position >= rt.pass.size())
            return false;
        key = rt.pass[rt.pass_position++].key;
        Node* node = rt.find(key);
        if (!node)
            return true;
        skipped = !admit_run(*node, round, over_cap);
        if (!skipped) {
            node->queued = false;
            if (node->state == NodeState::Clean)
                return true;
            check = node->state == NodeState::Check;
            if (check) {
                // The sources are looked at in this step up to the first one
                // that changed (the reaction runs) or that needs code run to
                // tell (it and the rest are seen to below).
                verified_at = node->verified_at;
                const std::size_t count = node->sources.size();
                std::size_t i = 0;
                for (; i < count; ++i) {
                    const NodeKey source_key = node->sources[i].key;
                    Node* source = rt.find(source_key);
                    if (!source)
                        continue;
                    std::uint64_t stamp = 0;
                    due = due_of(rt, *source, stamp);
                    if (due != Due::Nothing) {
                        due_source = source_key;
                        break;
                    }
                    if (stamp > verified_at) {
                        changed = true;
                        break;
                    }
                }
                if (!changed && due == Due::Nothing) {
                    node->state = NodeState::Clean;
                    return true;
                }
                if (due != Due::Nothing)
                    copy.take(rt, *node, i + 1);
            }
        }
    }
    if (skipped) {
        if (over_cap)
            warn_rerun_cap(*over_cap);
        return true;
    }
    if (check && !changed) {
        std::uint64_t stamp;
        if (due == Due::Compute) {
            SourceCopy none;
            stamp = recompute_memo(due_source, none);
        } else {
            stamp = refresh_memo_at(due_source, 1);
        }
        if (stamp <= verified_at && !sources_changed(copy, verified_at, Verify::StopAtFirstChange, 0)) {
            RtStep step;
            copy.drop(step.rt());
            if (Node* node = step->find(key))
                node->state = NodeState::Clean;
            return true;
        }
    }
    rerun_reaction(key, copy);
    return true;
}

namespace {

std::uint64_t refresh_memo_at(NodeKey key, unsigned depth)
{
    SourceCopy copy;
    std::optional<SourceWalk> walk;
    std::uint64_t verified_at = 0;
    // Whether sources remain that must be refreshed to tell; a memo that
    // needs none of that either computes or is clean already.
    bool verify_rest;
    bool found_changed = false;
    {
        RtStep step;
        Node* node = step->find(key);
        if (!node)
            return 0;
        if (node->kind != NodeKind::Memo || node->state == NodeState::Clean)
            return node->changed_at;
        verify_rest = node->state == NodeState::Check;
        if (verify_rest) {
            verified_at = node->verified_at;
            // The sources up to date already are looked at in this step;
            // the first one that must be refreshed ends the look.
            const std::size_t from = up_to_date_sources(step.rt(), *node, found_changed);
            if (from == node->sources.size()) {
                if (!found_changed) {
                    node->state = NodeState::Clean;
                    return node->changed_at;
                }
                verify_rest = false;
            } else if (depth < MAX_RECURSION) [[likely]] {
                copy.take(step.rt(), *node, from);
            } else {
                walk.emplace(step.rt(), key, *node, false);
            }
        }
    }
    // All sources are refreshed, even after one was found changed.
    bool changed = !verify_rest || (walk ? walk->run() : sources_changed(copy, verified_at, Verify::RefreshAll, depth));
    changed |= found_changed;
    if (changed)
        return recompute_memo(key, copy);
    RtStep step;
    copy.drop(step.rt());
    Node* node = step->find(key);
    if (!node)
        return 0;
    node->state = NodeState::Clean;
    return node->changed_at;
}

} // namespace

std::uint64_t refresh_memo(NodeKey key) { return refresh_memo_at(key, 0); }

NodeKey create_memo_node(MemoFnRef compute, const std::source_location& site)
{
    NodeKey key;
    std::optional<RunFrame> frame;
    {
        RtStep step;
        Runtime& rt = step.rt();
        key = create_node(rt, NodeKind::Memo, rt.current_owner, site);
        rt.node(key).compute = compute;
        frame.emplace(key);
        frame->enter(rt);
    }
    DropStaged drop_staged { compute.get() };
    if (frame->entered())
        compute->compute();
    RtStep step;
    Runtime& rt = step.rt();
    frame->close(rt);
    std::uint64_t c = rt.clock++;
    Node* node = rt.find(key);
    if (!node)
        return key;
    node->verified_at = c;
    if (frame->entered()) {
        node->value.reset(compute->store_staged(nullptr));
        node->changed_at = c;
    }
    return key;
}

CellRef read_cell(NodeKey key)
{
    RtStep step;
    Runtime& rt = step.rt();
    Node* node = rt.find(key);
    if (!node)
        return {};
    track_source(rt, key, *node);
    return share_value(*node);
}

bool copy_cell(NodeKey key, TypeId type, CopyOut copy, void* out)
{
    RtStep step;
    Runtime& rt = step.rt();
    Node* node = rt.find(key);
    if (!node)
        return false;
    track_source(rt, key, *node);
    return copy_value_out(*node, type, copy, out);
}

namespace {

[[gnu::noinline]] bool refresh_and_copy(NodeKey key, TypeId type, CopyOut copy, void* out)
{
    refresh_memo(key);
    return copy_cell(key, type, copy, out);
}

} // namespace

bool copy_memo_cell(NodeKey key, TypeId type, CopyOut copy, void* out)
{
    {
        RtStep step;
        Runtime& rt = step.rt();
        Node* node = rt.find(key);
        if (!node)
            return false;
        if (node->kind != NodeKind::Memo || node->state == NodeState::Clean) {
            track_source(rt, key, *node);
            return copy_value_out(*node, type, copy, out);
        }
    }
    return refresh_and_copy(key, type, copy, out);
}

CellRef read_memo_cell(NodeKey key)
{
    {
        RtStep step;
        Runtime& rt = step.rt();
        Node* node = rt.find(key);
        if (!node)
            return {};
        if (node->kind != NodeKind::Memo || node->state == NodeState::Clean) {
            track_source(rt, key, *node);
            return share_value(*node);
        }
    }
    refresh_memo(key);
    return read_cell(key);
}

} // namespace zub_reactive::detail
