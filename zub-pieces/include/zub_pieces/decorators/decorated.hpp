#pragma once

// The modifier wrapper. A modifier never changes the piece it is applied
// to: it records an operation in a `Decorated` around it, and building the
// decorated piece builds the inner piece inside the recorded chain. Every
// piece type that derives from `Decorate<Self>` offers the modifier methods;
// on a plain piece they first wrap it in a `Decorated` with empty lists, on
// a `Decorated` they append to it. `Decorated(piece)` wraps any piece.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_pieces/decorators/chain.hpp>
#include <zub_reactive/trigger.hpp>

namespace zub_pieces::decorators {

using zub_core::build::AnyPiece;

template <class P>
class Decorated;

template <class T>
struct IsDecorated : std::false_type {};
template <class P>
struct IsDecorated<Decorated<P>> : std::true_type {};

// What a modifier method on a value of type Self gives.
template <class Self>
using DecoratedOf = std::conditional_t<IsDecorated<Self>::value, Self, Decorated<Self>>;

// The modifier methods every piece type offers. Each is one push or one
// push_node onto the decorated piece.
template <class Self>
class Decorate {
public:
    AnyPiece any() &&;

protected:
    DecoratedOf<Self> decorated() &&;
};

template <class P>
class Decorated : public Decorate<Decorated<P>> {
public:
    explicit Decorated(P piece) : inner(std::move(piece)) {}

    Decorated(Decorated&&) noexcept = default;
    Decorated& operator=(Decorated&&) noexcept = default;

    Decorated push(WrapOp op) &&
    {
        wraps.push_back(std::move(op));
        return std::move(*this);
    }
    Decorated push_node(NodeOp op) &&
    {
        node_ops.push_back(std::move(op));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        Builder base([piece = std::move(inner)](BuildCx& c) mutable {
            return zub_core::build::build(std::move(piece), c);
        });
        return build_chain(std::move(base), std::move(node_ops), std::move(wraps), std::move(outer_ops), cx);
    }

    // Hands the inner piece to `f` and keeps every operation, in order.
    template <class F>
        requires zub_core::build::Piece<std::invoke_result_t<F, P>>
    Decorated<std::invoke_result_t<F, P>> map_inner(F&& f) &&
    {
        Decorated<std::invoke_result_t<F, P>> out(std::forward<F>(f)(std::move(inner)));
        out.wraps = std::move(wraps);
        out.node_ops = std::move(node_ops);
        out.outer_ops = std::move(outer_ops);
        return out;
    }

    template <class Step>
        requires std::same_as<std::invoke_result_t<Step, Decorated>, Decorated>
    Decorated apply_if(bool flag, Step&& step) &&
    {
        if (!flag)
            return std::move(*this);
        return std::forward<Step>(step)(std::move(*this));
    }

    // The builder steps of the inner piece, each done through map_inner so
    // that the operations added so far stay where they are.
#define ZUB_DECORATED_FORWARD(step)                                                                     \
    template <class... A>                                                                               \
        requires requires(P p, A&&... a) { std::move(p).step(std::forward<A>(a)...); }                  \
    auto step(A&&... a) &&                                                                              \
    {                                                                                                   \
        return std::move(*this).map_inner([&](P p) { return std::move(p).step(std::forward<A>(a)...); }); \
    }
    ZUB_DECORATED_FORWARD(on_selection)
    ZUB_DECORATED_FORWARD(selected_rows)
    ZUB_DECORATED_FORWARD(scroll_to_row)
    ZUB_DECORATED_FORWARD(multi_select)
    ZUB_DECORATED_FORWARD(item)
    ZUB_DECORATED_FORWARD(items)
    ZUB_DECORATED_FORWARD(action)
#undef ZUB_DECORATED_FORWARD

    P inner;
    std::vector<WrapOp> wraps;
    std::vector<NodeOp> node_ops;
    // Run on the outer node at the end of the build.
    std::vector<NodeOp> outer_ops;
};

template <class P>
Decorated(P) -> Decorated<P>;

template <class Self>
DecoratedOf<Self> Decorate<Self>::decorated() &&
{
    if constexpr (IsDecorated<Self>::value)
        return static_cast<Self&&>(*this);
    else
        return Decorated<Self>(static_cast<Self&&>(*this));
}

template <class Self>
AnyPiece Decorate<Self>::any() &&
{
    return AnyPiece::make(static_cast<Self&&>(*this));
}

// A handle to a node: `transition` records one and wakes the reactions that
// read it through `node`.
class NativeRef {
public:
    NativeRef();

    void transition(RNode node) const;
    // Tracks the handle; none before a transition, while the tree is busy or
    // absent, and once the recorded node is gone.
    std::optional<RNode> node() const;

private:
    std::shared_ptr<std::optional<RNode>> m_cell;
    zub_reactive::Trigger m_changed;
};

} // namespace zub_pieces::decorators
