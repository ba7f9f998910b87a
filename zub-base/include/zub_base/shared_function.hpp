#pragma once

// A reference-counted callable: copies share one target, so a record of
// callbacks can be copied cheaply and every copy sees the same captured state.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zub_base {

template <class Signature>
class SharedFunction;

template <class R, class... Args>
class SharedFunction<R(Args...)> {
public:
    SharedFunction() noexcept = default;
    SharedFunction(std::nullptr_t) noexcept {}

    template <class F,
              class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, SharedFunction> && std::is_invocable_r_v<R, D&, Args...>>>
    SharedFunction(F&& f) : m_target(std::make_shared<Target<D>>(std::forward<F>(f)))
    {
    }

    explicit operator bool() const noexcept { return m_target != nullptr; }

    // Calling an empty function is a programming error.
    R operator()(Args... args) const { return m_target->call(std::forward<Args>(args)...); }

    // How many copies share the target (0 when empty).
    long use_count() const noexcept { return m_target.use_count(); }
    bool shares_with(const SharedFunction& other) const noexcept { return m_target == other.m_target; }

private:
    struct Base {
        virtual ~Base() = default;
        virtual R call(Args&&... args) = 0;
    };
    template <class F>
    struct Target final : Base {
        template <class G>
        explicit Target(G&& g) : f(std::forward<G>(g)) {}
        R call(Args&&... args) override { return std::invoke(f, std::forward<Args>(args)...); }
        F f;
    };

    std::shared_ptr<Base> m_target;
};

} // namespace zub_base
