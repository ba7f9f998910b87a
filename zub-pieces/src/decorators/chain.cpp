#include <zub_pieces/decorators/chain.hpp>
#include <zub_pieces/decorators/decorated.hpp>

#include <memory>
#include <optional>

#include <zub_core/tree/access.hpp>

namespace zub_pieces::decorators {

RNode build_chain(Builder inner, std::vector<NodeOp> node_ops, std::vector<WrapOp> wraps,
                  std::vector<NodeOp> outer_ops, BuildCx& cx)
{
    // Records the inner node for the report; the base builder holds it until
    // it has run, so a chain cut short leaves it empty.
    auto inner_node = std::make_shared<std::optional<RNode>>();

    Builder current([inner = std::move(inner), ops = std::move(node_ops), cell = inner_node](BuildCx& c) mutable {
        RNode node = inner(c);
        for (NodeOp& op : ops) {
            NodeOp run = std::move(op);
            run(node);
        }
        ops.clear();
        *cell = node;
        cell.reset();
        return node;
    });

    const bool wrapped = !wraps.empty();
    for (WrapOp& op : wraps) {
        WrapOp wrap = std::move(op);
        current = wrap(std::move(current));
    }
    wraps.clear();

    RNode outer = current(cx);
    current = nullptr;

    if (wrapped && *inner_node) {
        RNode inner_key = **inner_node;
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_element_outer(inner_key, outer); });
    }
    for (NodeOp& op : outer_ops) {
        NodeOp run = std::move(op);
        run(outer);
    }
    return outer;
}

NativeRef::NativeRef()
    : m_cell(std::make_shared<std::optional<RNode>>())
    , m_changed(zub_reactive::Trigger::create())
{
}

void NativeRef::transition(RNode node) const
{
    *m_cell = node;
    m_changed.notify();
}

std::optional<RNode> NativeRef::node() const
{
    m_changed.track();
    if (!*m_cell)
        return std::nullopt;
    RNode node = **m_cell;
    auto kind = zub_core::tree::try_with_tree([&](zub_core::tree::TreeOps& tree) { return tree.node_kind(node).has_value(); });
    if (kind && *kind)
        return node;
    return std::nullopt;
}

} // namespace zub_pieces::decorators
