#pragma once

// Pieces and the build context. A piece is a value that describes one part
// of the interface; building consumes it: the build creates the piece's nodes
// under the context's parent, registers its handlers and bindings, and
// answers the top node it created, already attached. A piece is built once;
// later changes reach the tree only through what the build installed.

#include <any>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/event.hpp>

namespace zub_core::build {

using layout::Flex;
using layout::LayoutRef;
using tree::RNode;

using Handler = zub_base::SharedFunction<void(const zub_spec::Event&)>;

// Where nodes created through it are attached. A small plain value that owns
// nothing; it must not outlive its parent node.
class BuildCx {
public:
    explicit BuildCx(RNode parent_node) : parent(parent_node) {}

    // A node with a native view of `kind` made from `props` (the kind's
    // property record), its children laid out by `layout`.
    RNode native(std::string_view kind, const std::any& props, LayoutRef layout, const Flex& flex,
                 bool measure_barrier);
    // A native node measured by the toolkit, with no children of its own to place.
    RNode leaf(std::string_view kind, const std::any& props, const Flex& flex);
    // A node of kind "zub.layout" without a view; it only takes part in layout.
    RNode layout_only(LayoutRef layout, const Flex& flex, bool measure_barrier);
    // Every event dispatched to the node reaches the handler while the scope
    // current now is alive, with that scope current.
    void on(RNode node, Handler handler);

    RNode parent;
};

template <class P>
concept Piece = requires(P&& piece, BuildCx& cx) {
    { std::move(piece).build(cx) } -> std::same_as<RNode>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class P>
concept Buildable = Piece<P> || IsOptional<P>::value;

// The host of an absent piece: layout-only, transparent, measuring zero.
RNode build_absent(BuildCx& cx);

// Builds any piece, optional pieces included, and answers its top node.
template <class P>
    requires Buildable<std::remove_cvref_t<P>>
RNode build(P&& piece, BuildCx& cx)
{
    using T = std::remove_cvref_t<P>;
    if constexpr (IsOptional<T>::value) {
        if (piece)
            return build(std::move(*piece), cx);
        return build_absent(cx);
    } else {
        return T(std::forward<P>(piece)).build(cx);
    }
}

// A type-erased piece: one build closure, run once.
class AnyPiece {
public:
    AnyPiece(AnyPiece&&) noexcept = default;
    AnyPiece& operator=(AnyPiece&&) noexcept = default;

    template <class P>
        requires(Buildable<std::remove_cvref_t<P>> && !std::same_as<std::remove_cvref_t<P>, AnyPiece>)
    AnyPiece(P&& piece) : AnyPiece(boxed(std::forward<P>(piece)))
    {
    }

    // Boxes any piece, an AnyPiece included (which is then boxed a second time).
    template <class P>
        requires Buildable<std::remove_cvref_t<P>>
    static AnyPiece make(P&& piece)
    {
        return AnyPiece(boxed(std::forward<P>(piece)));
    }

    RNode build(BuildCx& cx) &&;

private:
    using Closure = zub_base::UniqueFunction<RNode(BuildCx&)>;
    struct Boxed {
        Closure closure;
    };
    explicit AnyPiece(Boxed boxed) : m_build(std::move(boxed.closure)) {}

    template <class P>
    static Boxed boxed(P&& piece)
    {
        return { Closure([p = std::remove_cvref_t<P>(std::forward<P>(piece))](BuildCx& cx) mutable {
            return zub_core::build::build(std::move(p), cx);
        }) };
    }

    Closure m_build;
};

// A piece made from one build closure.
class PieceFn {
public:
    template <class F>
        requires std::is_invocable_r_v<RNode, F&, BuildCx&>
    explicit PieceFn(F&& f) : m_build(std::forward<F>(f))
    {
    }

    RNode build(BuildCx& cx) &&;

private:
    zub_base::UniqueFunction<RNode(BuildCx&)> m_build;
};

// ---- Child sequences: tuples of up to ten pieces of any types, and vectors of one type.

template <class S>
struct IsPieceSeq : std::false_type {};
template <class... P>
struct IsPieceSeq<std::tuple<P...>> : std::bool_constant<(sizeof...(P) <= 10) && (Buildable<P> && ...)> {};
template <class P>
struct IsPieceSeq<std::vector<P>> : std::bool_constant<Buildable<P>> {};

template <class S>
concept PieceSeq = IsPieceSeq<std::remove_cvref_t<S>>::value;

// Builds every element in order under the context's parent; the nodes they answer are dropped.
template <class... P>
    requires(sizeof...(P) <= 10)
void build_each(std::tuple<P...> seq, BuildCx& cx)
{
    // If one element unwinds, the ones after it are dropped unbuilt.
    std::apply([&cx](auto&&... piece) { (static_cast<void>(build(std::move(piece), cx)), ...); }, std::move(seq));
}

template <class P>
    requires Buildable<P>
void build_each(std::vector<P> seq, BuildCx& cx)
{
    std::vector<P> owned = std::move(seq);
    for (auto& piece : owned)
        static_cast<void>(build(std::move(piece), cx));
}

} // namespace zub_core::build
