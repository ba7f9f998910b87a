#include <zub_pieces/decorators/transfer_ops.hpp>

#include <memory>

#include <zub_core/tree/access.hpp>
#include <zub_pieces/decorators/look_ops.hpp>
#include <zub_reactive/scope.hpp>

#include "decorators/wrappers.hpp"

namespace zub_pieces::decorators {

using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_spec::transfer::Operation;

namespace {

// True until the scope current now is disposed.
std::shared_ptr<bool> alive_flag(zub_reactive::Scope scope)
{
    auto alive = std::make_shared<bool>(true);
    scope.on_cleanup([alive] { *alive = false; });
    return alive;
}

} // namespace

DragSource scoped_drag_source(DragSource source)
{
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    auto alive = alive_flag(scope);
    return [scope, alive, source = std::move(source)](zub_geometry::Point point) -> std::optional<zub_spec::transfer::Offer> {
        if (!*alive)
            return std::nullopt;
        return scope.enter([&] { return source(point); });
    };
}

Target scoped_drop_target(Target target)
{
    zub_reactive::Scope scope = zub_reactive::Scope::current();
    auto alive = alive_flag(scope);
    Target out;
    out.types = std::move(target.types);
    out.propose = [scope, alive, propose = std::move(target.propose)](const zub_spec::transfer::Location& at) {
        if (!*alive)
            return Operation::None;
        return scope.enter([&] { return propose(at); });
    };
    out.accept = [scope, alive, accept = std::move(target.accept)](zub_spec::transfer::Drop drop) {
        if (!*alive)
            return false; // the dropped items go with `drop`
        return scope.enter([&] { return accept(std::move(drop)); });
    };
    return out;
}

namespace {

// Builds the content in a layer and hands the layer to `install`.
template <class State, class Install>
WrapOp layered(State state, Install install)
{
    return [state = std::move(state), install](Builder content) mutable -> Builder {
        return [state = std::move(state), install, content = std::move(content)](BuildCx& cx) mutable {
            RNode layer = build_under(cx, layer_node(cx), content);
            install(std::move(state), layer);
            return layer;
        };
    };
}

} // namespace

WrapOp op_drag_source(DragSource source)
{
    return layered(std::move(source), [](DragSource callback, RNode layer) {
        DragSource scoped = scoped_drag_source(std::move(callback));
        with_tree([&](TreeOps& tree) { tree.set_drag_source(layer, std::move(scoped)); });
    });
}

WrapOp op_drop_target(Target target)
{
    return layered(std::move(target), [](Target given, RNode layer) {
        Target scoped = scoped_drop_target(std::move(given));
        with_tree([&](TreeOps& tree) { tree.set_drop_target(layer, scoped); });
    });
}

} // namespace zub_pieces::decorators
