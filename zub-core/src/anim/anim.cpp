#include <zub_core/anim/anim.hpp>

#include <zub_reactive/flush.hpp>
#include "tree/seams.hpp"

namespace zub_core::anim {

namespace {
thread_local std::optional<AnimSpec> t_current;
}

std::optional<AnimSpec> current_anim() { return t_current; }

namespace detail {
std::optional<AnimSpec> swap_current_anim(std::optional<AnimSpec> anim)
{
    std::swap(t_current, anim);
    return anim;
}
} // namespace detail

void with_animation(AnimSpec anim, zub_base::UniqueFunction<void()> f)
{
    with_current_anim(std::move(anim), [&] {
        zub_reactive::batch([&] { f(); });
        zub_reactive::flush_now();
    });
}

} // namespace zub_core::anim

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(animation, Animation, {
    .current_anim = anim::current_anim,
});
