#include <zub_reactive/scope.hpp>

#include "runtime_impl.hpp"

namespace zub_reactive::detail {

ScopeKey root_scope()
{
    RtStep step;
    return step->root;
}

ScopeKey current_scope()
{
    RtStep step;
    return step->current_owner;
}

ScopeKey swap_current_scope(ScopeKey scope)
{
    RtStep step;
    return std::exchange(step->current_owner, scope);
}

void restore_current_scope(ScopeKey scope) noexcept
{
    RtStep step;
    step->current_owner = scope;
}

namespace {

ScopeKey insert_child(Runtime& rt, ScopeKey parent)
{
    ScopeData data;
    data.parent = parent;
    const ScopeData* parent_data = rt.scopes.get(parent);
    data.depth = parent_data ? parent_data->depth + 1 : 1;
    bool listed = parent_data != nullptr;
    ScopeKey key = rt.scopes.insert(std::move(data));
    if (listed) {
        if (ScopeData* p = rt.scopes.get(parent))
            p->children.push_back(key);
    }
    return key;
}

} // namespace

void add_scope_cleanup(ScopeKey scope, zub_base::UniqueFunction<void()> cleanup)
{
    zub_base::UniqueFunction<void()> unused;
    RtStep step;
    if (ScopeData* data = step->scopes.get(scope))
        data->cleanups.push_back(std::move(cleanup));
    else
        unused = std::move(cleanup);
}

void provide_context(ScopeKey scope, TypeId type, std::unique_ptr<ContextValue> value)
{
    RtStep step;
    ScopeData* data = step->scopes.get(scope);
    if (!data)
        return; // destroyed here, inside the step, like a replaced value
    if (!data->contexts)
        data->contexts = std::make_unique<std::unordered_map<TypeId, std::unique_ptr<ContextValue>>>();
    (*data->contexts)[type] = std::move(value);
}

bool find_context(ScopeKey scope, TypeId type, void (*copy_out)(const ContextValue&, void*), void* out)
{
    RtStep step;
    for (ScopeKey k = scope;;) {
        const ScopeData* data = step->scopes.get(k);
        if (!data)
            return false;
        if (data->contexts && !data->contexts->empty()) {
            auto found = data->contexts->find(type);
            if (found != data->contexts->end()) {
                copy_out(*found->second, out);
                return true;
            }
        }
        k = data->parent;
    }
}

} // namespace zub_reactive::detail

namespace zub_reactive {

using namespace detail;

Scope Scope::root() { return Scope(root_scope()); }
Scope Scope::current() { return Scope(current_scope()); }
Scope Scope::child() { return Scope(current_scope()).create_child(); }

Scope Scope::create_child() const
{
    RtStep step;
    return Scope(insert_child(step.rt(), m_key));
}

Scope Scope::detached()
{
    RtStep step;
    ScopeData data;
    return Scope(step->scopes.insert(std::move(data)));
}

bool Scope::is_alive() const
{
    RtStep step;
    return step->scope_alive(m_key);
}

void Scope::dispose() const
{
    std::vector<ScopeKey> children;
    {
        RtStep step;
        ScopeData* data = step->scopes.get(m_key);
        if (!data)
            return;
        children = data->children;
    }
    for (ScopeKey child : children)
        Scope(child).dispose();

    std::vector<Job> node_cleanups;
    std::vector<Job> own_cleanups;
    {
        RtStep step;
        Runtime& rt = step.rt();
        ScopeData data = rt.scopes.remove(m_key);
        own_cleanups = std::move(data.cleanups);
        if (ScopeData* parent = rt.scopes.get(data.parent))
            swap_remove_first(parent->children, m_key);
        for (NodeKey key : data.owned_nodes) {
            if (!rt.nodes.contains(key))
                continue;
            std::vector<Job> cleanups = clear_sources(rt, key);
            for (auto& c : cleanups)
                node_cleanups.push_back(std::move(c));
            unlink_observers(rt, rt.node(key));
            // Drops the node's share of its value, its compute and its reaction here, in the step.
            Node removed = rt.nodes.remove(key);
            (void)removed;
        }
        // The record's context values are destroyed at the end of the step with `data`.
    }
    // A panic in one cleanup leaves the rest (and all own cleanups) destroyed uncalled.
    run_cleanups(node_cleanups);
    run_cleanups(own_cleanups);
}

} // namespace zub_reactive
