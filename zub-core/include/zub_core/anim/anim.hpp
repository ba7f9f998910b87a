#pragma once

// The thread's current animation: frame changes and patches made while one
// is current carry it to the toolkit.

#include <optional>
#include <type_traits>
#include <utility>

#include <zub_base/unique_function.hpp>
#include <zub_spec/anim.hpp>

namespace zub_core::anim {

using zub_spec::AnimSpec;

std::optional<AnimSpec> current_anim();

namespace detail {
// Stores the animation and answers the one it replaced.
std::optional<AnimSpec> swap_current_anim(std::optional<AnimSpec> anim);
} // namespace detail

// Runs `f` with the animation current (or none), restoring the previous one
// afterwards, also when `f` unwinds.
template <class F>
decltype(auto) with_current_anim(std::optional<AnimSpec> anim, F&& f)
{
    struct Restore {
        std::optional<AnimSpec> saved;
        ~Restore() { detail::swap_current_anim(std::move(saved)); }
    } restore { detail::swap_current_anim(std::move(anim)) };
    return std::forward<F>(f)();
}

// Runs `f` inside one reactive batch with the animation current, then flushes
// at once, so that the effects, patches and layout that flush runs animate with it.
void with_animation(AnimSpec anim, zub_base::UniqueFunction<void()> f);

} // namespace zub_core::anim
