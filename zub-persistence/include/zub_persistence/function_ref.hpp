#pragma once

// A non-owning reference to a callable, for callbacks that run only during the call.

#include <memory>
#include <type_traits>
#include <utility>

namespace zub_persistence {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>>>
    FunctionRef(F&& f) noexcept // NOLINT: implicit on purpose
        : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(f))))
        , m_call([](void* object, Args... args) -> R { return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...); })
    {
    }

    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    void* m_object;
    R (*m_call)(void*, Args...);
};

} // namespace zub_persistence
