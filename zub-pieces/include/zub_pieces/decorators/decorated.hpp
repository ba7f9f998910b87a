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
#include <zub_pieces/decorators/identity_ops.hpp>
#include <zub_pieces/decorators/input_ops.hpp>
#include <zub_pieces/decorators/layout_ops.hpp>
#include <zub_pieces/decorators/look_ops.hpp>
#include <zub_pieces/decorators/menu_ops.hpp>
#include <zub_pieces/decorators/transfer_ops.hpp>
#include <zub_pieces/space.hpp>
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
    using Out = DecoratedOf<Self>;

    // ---- Size and place
    Out padding(Insets insets) && { return std::move(*this).wrap(op_padding(insets)); }
    Out padding(double all) && { return std::move(*this).wrap(op_padding(Insets { all, all, all, all })); }
    Out padding(Space space) && { return std::move(*this).padding(points(space)); }
    // Each length a number, a signal of one or a callback returning one.
    template <class W, class H>
    Out frame(W&& width, H&& height) &&
    {
        return std::move(*this).wrap(op_frame(canvas::into_reactive<double>(std::forward<W>(width)),
                                              canvas::into_reactive<double>(std::forward<H>(height))));
    }
    template <class W>
    Out width(W&& width) &&
    {
        return std::move(*this).wrap(op_frame(canvas::into_reactive<double>(std::forward<W>(width)), std::nullopt));
    }
    template <class H>
    Out height(H&& height) &&
    {
        return std::move(*this).wrap(op_frame(std::nullopt, canvas::into_reactive<double>(std::forward<H>(height))));
    }
    Out min_width(double width) && { return std::move(*this).wrap(op_min_width(width)); }
    Out max_width(double width) && { return std::move(*this).wrap(op_max_width(width)); }
    Out grow(GrowAxis axis) &&
    {
        return std::move(*this).wrap(op_grow_axes(axis != GrowAxis::Vertical, axis != GrowAxis::Horizontal));
    }
    Out aligned(Alignment alignment) && { return std::move(*this).wrap(op_aligned(alignment)); }
    Out aspect_ratio(double ratio) && { return std::move(*this).wrap(op_aspect_ratio(ratio)); }
    template <class O>
    Out overlay_aligned(O&& overlay, Alignment alignment) &&
    {
        return std::move(*this).wrap(op_overlay_aligned(AnyPiece::make(std::forward<O>(overlay)), alignment));
    }

    // ---- Look
    // A colour, a signal of one or a callback returning one; likewise below.
    template <class C>
    Out background(C&& color) &&
    {
        return std::move(*this).wrap(op_background(canvas::into_reactive<Color>(std::forward<C>(color))));
    }
    Out surface(SurfaceStyle style, double radius) && { return std::move(*this).wrap(op_surface(style, radius)); }
    Out corner_radius(double radius) && { return std::move(*this).wrap(op_corner_radius(radius)); }
    template <class O>
    Out opacity(O&& value) &&
    {
        return std::move(*this).wrap(op_opacity(canvas::into_reactive<double>(std::forward<O>(value))));
    }
    template <class C>
    Out cursor(C&& cursor) &&
    {
        return std::move(*this).wrap(op_cursor(canvas::into_reactive<Cursor>(std::forward<C>(cursor))));
    }

    // ---- Identity
    Out id(ElementId id) && { return std::move(*this).decorated().push_node(op_id(std::move(id))); }
    template <class F>
    Out id_of(F&& compute) &&
    {
        return std::move(*this).decorated().push_node(
            op_id_of(zub_base::SharedFunction<ElementId()>(std::forward<F>(compute))));
    }
    // `fill` takes an A11yBuilder and returns it.
    template <class F>
    Out a11y(F&& fill) &&
    {
        return std::move(*this).wrap(op_a11y(std::forward<F>(fill)));
    }
    // Runs with the built node, for adjustments of the native view.
    template <class F>
    Out tweak(F&& tweak) &&
    {
        return std::move(*this).wrap(op_tweak(std::forward<F>(tweak)));
    }

    // ---- Input
    template <class F>
    Out on_tap(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_tap(std::forward<F>(callback)));
    }
    template <class F>
    Out on_middle_tap(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_middle_tap(std::forward<F>(callback)));
    }
    template <class F>
    Out on_tap_at(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_tap_at(std::forward<F>(callback)));
    }
    template <class F>
    Out on_drag(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_drag(std::forward<F>(callback)));
    }
    template <class F>
    Out on_hover(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_hover(std::forward<F>(callback)));
    }
    template <class F>
    Out on_key(F&& callback) &&
    {
        return std::move(*this).wrap(op_on_key(std::forward<F>(callback)));
    }
    // A boolean signal, or a focus binding.
    template <class B>
    Out focused(B&& binding) &&
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<B>, sources::FocusBinding>)
            return std::move(*this).wrap(op_focused(std::forward<B>(binding)));
        else
            return std::move(*this).wrap(op_focused(sources::into_focus_binding(std::forward<B>(binding))));
    }
    // `enabled` a flag, a signal of one or a callback returning one.
    template <class E, class F>
    Out on_system_back(E&& enabled, F&& action) &&
    {
        return std::move(*this).wrap(op_on_system_back(canvas::into_reactive<bool>(std::forward<E>(enabled)),
                                                       zub_base::SharedFunction<void()>(std::forward<F>(action))));
    }

    // ---- Menus, drag and drop
    // A list of entries, a callback returning them, or a callback of the request point returning them.
    template <class C>
    Out context_menu(C&& content) &&
    {
        ContextMenuContent menu = ContextMenuContent::into_context_menu(std::forward<C>(content));
        if (auto* entries = std::get_if<std::vector<menus::MenuEntry>>(&menu.value))
            return std::move(*this).wrap(op_context_menu(std::move(*entries)));
        return std::move(*this).wrap(op_context_menu_fn(std::move(std::get<MenuFunction>(menu.value))));
    }
    // `source` turns the press point into an offer, or none for no drag.
    template <class F>
    Out drag_source(F&& source) &&
    {
        return std::move(*this).wrap(op_drag_source(DragSource(std::forward<F>(source))));
    }
    Out drop_target(Target target) && { return std::move(*this).wrap(op_drop_target(std::move(target))); }

    AnyPiece any() &&;

protected:
    DecoratedOf<Self> decorated() &&;
    Out wrap(WrapOp op) && { return std::move(*this).decorated().push(std::move(op)); }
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
