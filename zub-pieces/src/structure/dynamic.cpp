#include <zub_pieces/structure/dynamic.hpp>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_spec/kinds.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::structure {

namespace detail {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

RNode make_host(BuildCx& cx)
{
    static const zub_core::layout::LayoutRef pass = std::make_shared<zub_core::layout::PassThrough>();
    zub_core::layout::Flex flex;
    flex.transparent = true;
    return cx.layout_only(pass, flex, false);
}

bool host_exists(RNode host)
{
    return with_tree([&](TreeOps& tree) { return tree.node_exists(host); });
}

void remove_node(RNode node)
{
    with_tree([&](TreeOps& tree) { tree.remove_subtree(node); });
}

void reorder(RNode host, std::vector<RNode> order)
{
    with_tree([&](TreeOps& tree) { tree.reorder_children(host, std::move(order)); });
}

void ContentHost::replace(zub_base::UniqueFunction<AnyPiece()> make)
{
    if (!host_exists(host))
        return;
    {
        auto shown = content.borrow_mut("the content of a keyed or conditional piece");
        if (std::optional<zub_reactive::Scope> old = std::exchange(*shown, std::nullopt)) {
            // Disposal first, removal second.
            old->dispose();
            for (;;) {
                std::optional<RNode> child = with_tree([&](TreeOps& tree) -> std::optional<RNode> {
                    if (tree.child_count(host) == 0)
                        return std::nullopt;
                    return tree.first_child(host);
                });
                if (!child)
                    break;
                remove_node(*child);
            }
        }
    }
    if (!make)
        return;
    zub_reactive::Scope scope = owner.enter([] { return zub_reactive::Scope::child(); });
    scope.enter([&] {
        BuildCx cx(host);
        static_cast<void>(make().build(cx));
    });
    *content.borrow_mut("the content of a keyed or conditional piece") = scope;
}

} // namespace detail

RNode When::build(BuildCx& cx) &&
{
    RNode host = detail::make_host(cx);
    auto state = std::make_shared<detail::ContentHost>(detail::ContentHost { host, zub_reactive::Scope::current(), {} });
    auto show = [state, then_builder = m_then, otherwise = m_otherwise](bool value) {
        if (value)
            return state->replace([then_builder] { return then_builder(); });
        if (!otherwise)
            return state->replace(nullptr);
        state->replace([b = *otherwise] { return b(); });
    };
    bool first = zub_reactive::untrack([&] { return m_condition(); });
    show(first);
    // A condition that flipped while the first branch was built is caught by the first run.
    detail::follow_changes(first, [condition = m_condition] { return condition(); }, show);
    return host;
}

AnyPiece guarded_page(Case c)
{
    return AnyPiece(PieceFn([c = std::move(c)](BuildCx& cx) {
        if (std::optional<AnyPiece> page = c.build_page())
            return std::move(*page).build(cx);
        // An empty label with default settings shows nothing.
        return cx.leaf(zub_spec::kind_key(zub_spec::Builtin::Label), zub_spec::props::LabelProps {}, {});
    }));
}

} // namespace zub_pieces::structure
