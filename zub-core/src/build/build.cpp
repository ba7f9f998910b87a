#include <zub_core/build/build.hpp>

#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/kinds.hpp>

namespace zub_core::build {

namespace {

const LayoutRef& leaf_layout()
{
    static const LayoutRef layout = std::make_shared<layout::LeafLayout>();
    return layout;
}

// Create, then attach: two tree accesses, each followed by the catch-up, so an
// event raised while the node is created is handled before it is attached.
RNode create_and_attach(RNode parent, std::string_view kind, const std::any& props, LayoutRef layout,
                        const Flex& flex, bool realize, bool measure_barrier)
{
    zub_reactive::ScopeKey scope = zub_reactive::Scope::current().key();
    RNode node = tree::with_tree([&](tree::TreeOps& tree) {
        return tree.create_node(kind, props, std::move(layout), flex, realize, measure_barrier, scope);
    });
    tree::with_tree([&](tree::TreeOps& tree) { tree.attach(parent, node); });
    return node;
}

} // namespace

RNode BuildCx::native(std::string_view kind, const std::any& props, LayoutRef layout, const Flex& flex,
                      bool measure_barrier)
{
    return create_and_attach(parent, kind, props, std::move(layout), flex, true, measure_barrier);
}

RNode BuildCx::leaf(std::string_view kind, const std::any& props, const Flex& flex)
{
    return create_and_attach(parent, kind, props, leaf_layout(), flex, true, false);
}

RNode BuildCx::layout_only(LayoutRef layout, const Flex& flex, bool measure_barrier)
{
    static const std::any empty_props = std::monostate {};
    return create_and_attach(parent, zub_spec::LAYOUT_KIND, empty_props, std::move(layout), flex, false,
                             measure_barrier);
}

void BuildCx::on(RNode node, Handler handler)
{
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    tree::EventHandler bound([scope, handler = std::move(handler)](const zub_spec::Event& event) {
        if (!scope.is_alive())
            return;
        zub_spec::Event copy = event;
        scope.enter([&] { handler(copy); });
    });
    tree::with_tree([&](tree::TreeOps& tree) { tree.on_event(node, std::move(bound)); });
}

RNode build_absent(BuildCx& cx)
{
    static const LayoutRef pass = std::make_shared<layout::PassThrough>();
    Flex flex;
    flex.transparent = true;
    return cx.layout_only(pass, flex, false);
}

RNode AnyPiece::build(BuildCx& cx) &&
{
    Closure closure = std::move(m_build);
    RNode node = closure(cx);
    return node; // the closure's storage goes with `closure` here
}

RNode PieceFn::build(BuildCx& cx) &&
{
    auto closure = std::move(m_build);
    return closure(cx);
}

} // namespace zub_core::build
