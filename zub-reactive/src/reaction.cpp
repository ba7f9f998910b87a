// Reaction runs, memo refresh and dependency tracking.

#include <zub_reactive/reaction.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

void track_read(Runtime& rt, NodeKey source)
{
    if (rt.observer_stack.empty())
        return;
    const ObserverEntry top = rt.observer_stack.back();
    if (top.key.is_null() || top.key == source)
        return;
    Node* observer = rt.find(top.key);
    Node* src = rt.find(source);
    if (!observer || !src)
        return;
    if (src->tracked_by == top.key && src->tracked_serial == top.serial)
        return; // recorded by this very run
    // When nothing was pushed since this run began, every read of the run was
    // recorded with its mark, so a source without the mark is not recorded yet.
    if (rt.push_serial != top.serial) {
        for (std::uint32_t i = 0; i < observer->cursor; ++i) {
            if (observer->sources[i].key == source) {
                src->tracked_by = top.key;
                src->tracked_serial = top.serial;
                return;
            }
        }
    }
    if (observer->cursor < observer->sources.size() && observer->sources[observer->cursor].key == source)
        ++observer->cursor; // read again in the same place: the link stays as it is
    else
        record_source(rt, top.key, *observer, source, *src);
    src->tracked_by = top.key;
    src->tracked_serial = top.serial;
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

void stamp_verified(NodeKey key)
{
    RtStep step;
    std::uint64_t c = step->clock++;
    if (Node* node = step->find(key))
        node->verified_at = c;
}

// A stacked copy of a node's source list in the runtime's scratch storage;
// entries are read by index, since nested verifications push above it.
class SourceCopy {
public:
    // Small lists are copied into the frame; longer ones are stacked in the
    // runtime's scratch storage and read by index, since nested verifications
    // push above them.
    SourceCopy(Runtime& rt, const Node& node) : m_count(node.sources.size())
    {
        if (m_count <= INLINE) {
            for (std::size_t i = 0; i < m_count; ++i)
                m_inline[i] = node.sources[i].key;
            return;
        }
        m_base = rt.scratch.size();
        m_stacked = true;
        for (const Edge& edge : node.sources)
            rt.scratch.push_back(edge.key);
    }
    ~SourceCopy()
    {
        if (m_stacked) {
            RtStep step;
            step->scratch.resize(m_base);
        }
    }
    SourceCopy(const SourceCopy&) = delete;
    SourceCopy& operator=(const SourceCopy&) = delete;

    std::size_t count() const noexcept { return m_count; }
    NodeKey at(Runtime& rt, std::size_t i) const noexcept { return m_stacked ? rt.scratch[m_base + i] : m_inline[i]; }
    void drop(Runtime& rt) noexcept
    {
        if (m_stacked) {
            rt.scratch.resize(m_base);
            m_stacked = false;
        }
    }

private:
    static constexpr std::size_t INLINE = 6;
    std::size_t m_count;
    std::size_t m_base = 0;
    bool m_stacked = false;
    NodeKey m_inline[INLINE];
};

// Drops the sources a run did not read again, also when the run unwinds
// (the sources it read before the failure stay).
struct RetrackEnd {
    NodeKey key;
    bool done = false;
    void finish() noexcept
    {
        done = true;
        end_retrack(key);
    }
    ~RetrackEnd()
    {
        if (!done)
            end_retrack(key);
    }
};

enum class Verify : std::uint8_t { StopAtFirstChange, RefreshAll };

// Refreshes the copied sources in order and answers whether one shows a
// change after `verified_at`.
bool sources_changed(SourceCopy& copy, std::uint64_t verified_at, Verify mode)
{
    bool changed = false;
    for (std::size_t i = 0; i < copy.count(); ++i) {
        NodeKey source;
        {
            RtStep step;
            source = copy.at(step.rt(), i);
            Node* node = step->find(source);
            if (!node)
                continue;
            if (node->kind != NodeKind::Memo || node->state == NodeState::Clean) {
                if (node->changed_at > verified_at) {
                    changed = true;
                    if (mode == Verify::StopAtFirstChange)
                        return true;
                }
                continue;
            }
        }
        refresh_memo(source);
        RtStep step;
        Node* node = step->find(source);
        if (node && node->changed_at > verified_at) {
            changed = true;
            if (mode == Verify::StopAtFirstChange)
                return true;
        }
    }
    return changed;
}

} // namespace

NodeKey create_reaction_node(SharedFn<void()> reaction, std::uint8_t cls, const std::source_location& site)
{
    NodeKey key;
    {
        RtStep step;
        Runtime& rt = step.rt();
        key = create_node(rt, NodeKind::Reaction, rt.current_owner, site);
        Node& node = rt.node(key);
        node.reaction = reaction;
        node.cls = cls;
    }
    compute_in_owner(key, reaction);
    stamp_verified(key);
    return key;
}

void run_reaction(NodeKey key)
{
    NodeState state;
    std::uint64_t verified_at;
    std::optional<SourceCopy> copy;
    {
        RtStep step;
        Node* node = step->find(key);
        if (!node)
            return;
        node->queued = false;
        state = node->state;
        verified_at = node->verified_at;
        if (state == NodeState::Check)
            copy.emplace(step.rt(), *node);
    }
    if (state == NodeState::Clean)
        return;
    if (state == NodeState::Check) {
        bool changed = sources_changed(*copy, verified_at, Verify::StopAtFirstChange);
        RtStep step;
        copy->drop(step.rt());
        if (!changed) {
            if (Node* node = step->find(key))
                node->state = NodeState::Clean;
            return;
        }
    }

    SharedFn<void()> reaction;
    std::vector<Job> cleanups;
    {
        RtStep step;
        Node* node = step->find(key);
        if (!node || !node->reaction)
            return;
        reaction = node->reaction;
        cleanups = begin_retrack(step.rt(), key);
        step->node(key).state = NodeState::Clean;
    }
    RetrackEnd retrack_end { key };
    run_cleanups(cleanups);
    compute_in_owner(key, reaction);
    retrack_end.finish();
    stamp_verified(key);
}

void refresh_memo(NodeKey key)
{
    std::optional<SourceCopy> copy;
    std::uint64_t verified_at = 0;
    {
        RtStep step;
        Node* node = step->find(key);
        if (!node || node->kind != NodeKind::Memo || node->state == NodeState::Clean)
            return;
        if (node->state == NodeState::Check) {
            if (node->sources.empty()) {
                node->state = NodeState::Clean;
                return;
            }
            verified_at = node->verified_at;
            copy.emplace(step.rt(), *node);
        }
    }
    if (copy) {
        bool changed = sources_changed(*copy, verified_at, Verify::RefreshAll);
        RtStep step;
        copy->drop(step.rt());
        if (!changed) {
            if (Node* node = step->find(key))
                node->state = NodeState::Clean;
            return;
        }
    }

    MemoFnRef compute;
    std::vector<Job> cleanups;
    {
        RtStep step;
        Node* node = step->find(key);
        if (!node || !node->compute)
            return;
        compute = node->compute;
        cleanups = begin_retrack(step.rt(), key);
    }
    RetrackEnd retrack_end { key };
    run_cleanups(cleanups);
    struct DropStaged {
        MemoFn* fn;
        ~DropStaged() { fn->drop_staged(); }
    } drop_staged { compute.get() };
    bool computed = compute_in_owner(key, [&] { compute->compute(); });
    retrack_end.finish();
    if (!computed)
        return;

    RtStep step;
    Runtime& rt = step.rt();
    Node* node = rt.find(key);
    if (!node)
        return;
    std::uint64_t c = rt.clock;
    if (node->value && compute->has_equals) {
        bool equal;
        {
            SharedHold hold(node->value.get());
            equal = compute->staged_equals(*node->value.get());
        }
        node->verified_at = c;
        node->state = NodeState::Clean;
        if (equal)
            return;
    }
    node->verified_at = c;
    node->state = NodeState::Clean;
    ValueCell* kept = compute->store_staged(node->value.get());
    if (kept != node->value.get())
        node->value.reset(kept);
    node->changed_at = c;
    rt.clock = c + 1;
}

NodeKey create_memo_node(MemoFnRef compute, const std::source_location& site)
{
    NodeKey key;
    {
        RtStep step;
        Runtime& rt = step.rt();
        key = create_node(rt, NodeKind::Memo, rt.current_owner, site);
        rt.node(key).compute = compute;
    }
    struct DropStaged {
        MemoFn* fn;
        ~DropStaged() { fn->drop_staged(); }
    } drop_staged { compute.get() };
    bool computed = compute_in_owner(key, [&] { compute->compute(); });
    RtStep step;
    Runtime& rt = step.rt();
    std::uint64_t c = rt.clock++;
    Node* node = rt.find(key);
    if (!node)
        return key;
    node->verified_at = c;
    if (computed) {
        node->value.reset(compute->store_staged(nullptr));
        node->changed_at = c;
    }
    return key;
}

CellRef read_cell(NodeKey key)
{
    RtStep step;
    Runtime& rt = step.rt();
    track_read(rt, key);
    Node* node = rt.find(key);
    if (!node || !node->value)
        return {};
    retain_cell(node->value.get());
    return CellRef(node->value.get());
}

CellRef read_memo_cell(NodeKey key)
{
    {
        RtStep step;
        Runtime& rt = step.rt();
        Node* node = rt.find(key);
        if (!node || node->kind != NodeKind::Memo || node->state == NodeState::Clean) {
            track_read(rt, key);
            node = rt.find(key);
            if (!node || !node->value)
                return {};
            retain_cell(node->value.get());
            return CellRef(node->value.get());
        }
    }
    refresh_memo(key);
    return read_cell(key);
}

} // namespace zub_reactive::detail
