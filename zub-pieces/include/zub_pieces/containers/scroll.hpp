#pragma once

// A scroll view around one child, scrolling vertically unless made
// horizontal. Application code may ask for programmatic scrolling through a
// target binding: a target written into it is handed to the tree on a later
// main-thread turn (after layout), and the binding is set back to no target
// at once, so each request acts once. A target already in the binding when
// the view is built is left there and not acted on.

#include <optional>
#include <utility>

#include <zub_core/build/build.hpp>
#include <zub_core/tree/tree_ops.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_reactive/binding.hpp>

namespace zub_pieces::containers {

using zub_core::tree::ScrollTarget;
using ScrollTargetBinding = zub_reactive::AnyBinding<std::optional<ScrollTarget>>;

namespace detail {
void watch_scroll_target(RNode scroll, ScrollTargetBinding binding);
}

template <class C>
    requires zub_core::build::Buildable<C>
class Scroll {
public:
    explicit Scroll(C child) : m_child(std::move(child)) {}

    Scroll horizontal() &&
    {
        m_horizontal = true;
        return std::move(*this);
    }
    Scroll scroll_target(ScrollTargetBinding binding) &&
    {
        m_target = std::move(binding);
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&
    {
        RNode scroll = detail::scroll_node(cx, m_horizontal, true);
        BuildCx inner(scroll);
        zub_core::build::build(std::move(m_child), inner);
        if (m_target)
            detail::watch_scroll_target(scroll, std::move(*m_target));
        return scroll;
    }

private:
    C m_child;
    bool m_horizontal = false;
    std::optional<ScrollTargetBinding> m_target;
};

template <class C>
Scroll<std::remove_cvref_t<C>> scroll(C&& child)
{
    return Scroll<std::remove_cvref_t<C>>(std::forward<C>(child));
}

} // namespace zub_pieces::containers
