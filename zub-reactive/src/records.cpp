#include "records.hpp"

#include "runtime_impl.hpp"

namespace zub_reactive::records {

using namespace detail;

std::optional<NodeInfo> node(NodeKey key)
{
    RtStep step;
    const Node* n = step->find(key);
    if (!n)
        return std::nullopt;
    auto keys = [](const EdgeList& edges) {
        std::vector<NodeKey> out;
        for (const Edge& e : edges)
            out.push_back(e.key);
        return out;
    };
    return NodeInfo { n->kind,       n->state,       n->queued, n->cls,           n->depth,          n->seq,
                      n->changed_at, n->verified_at, n->owner,  keys(n->sources), keys(n->observers) };
}

RuntimeInfo runtime()
{
    RtStep step;
    const Runtime& rt = step.rt();
    return { rt.clock,
             rt.next_seq,
             rt.batch_depth,
             rt.flushing,
             rt.flush_scheduled,
             rt.pending.size(),
             rt.observer_stack.size(),
             rt.turn_end_once.size(),
             rt.root,
             rt.current_owner };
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

std::string check_links()
{
    RtStep step;
    Runtime& rt = step.rt();
    for (std::uint32_t index = 1; index < rt.nodes.slot_count(); ++index) {
        for (std::uint32_t version = 1; version < 64; version += 2) {
            NodeKey key { index, version };
            const Node* node = rt.find(key);
            if (!node)
                continue;
            if (node->cursor != node->sources.size())
                return "a cursor left inside a source list";
            for (std::uint32_t i = 0; i < node->sources.size(); ++i) {
                const Edge& e = node->sources[i];
                const Node* source = rt.find(e.key);
                if (!source || e.slot >= source->observers.size() || source->observers[e.slot].key != key
                    || source->observers[e.slot].slot != i)
                    return "a source without its mirror";
            }
            for (std::uint32_t i = 0; i < node->observers.size(); ++i) {
                const Edge& e = node->observers[i];
                const Node* observer = rt.find(e.key);
                if (!observer || e.slot >= observer->sources.size() || observer->sources[e.slot].key != key
                    || observer->sources[e.slot].slot != i)
                    return "an observer without its mirror";
            }
        }
    }
    return {};
}

} // namespace zub_reactive::records
