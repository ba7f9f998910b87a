#include "inspect.hpp"

#include "runtime_impl.hpp"

namespace zub_reactive::inspect {

using namespace detail;

std::optional<NodeInfo> node(NodeKey key)
{
    RtStep step;
    const Node* n = step->find(key);
    if (!n)
        return std::nullopt;
    auto keys = [](const std::vector<Edge>& edges) {
        std::vector<NodeKey> out;
        for (const Edge& e : edges)
            out.push_back(e.key);
        return out;
    };
    return NodeInfo { n->kind, n->state, n->queued, n->cls, n->depth, n->seq, n->changed_at, n->verified_at,
                      n->owner, keys(n->sources), keys(n->observers) };
}

RuntimeInfo runtime()
{
    RtStep step;
    const Runtime& rt = step.rt();
    return { rt.clock,   rt.next_seq, rt.batch_depth,         rt.flushing,           rt.flush_scheduled,
             rt.pending.size(), rt.observer_stack.size(), rt.turn_end_once.size(), rt.root, rt.current_owner };
}

std::optional<std::uint32_t> scope_depth(ScopeKey key)
{
    RtStep step;
    const ScopeData* data = step->scopes.get(key);
    if (!data)
        return std::nullopt;
    return data->depth;
}

std::vector<ScopeKey> scope_children(ScopeKey key)
{
    RtStep step;
    const ScopeData* data = step->scopes.get(key);
    return data ? data->children : std::vector<ScopeKey> {};
}

} // namespace zub_reactive::inspect
