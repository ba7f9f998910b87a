#pragma once

// A move-only callable, for jobs and callbacks that own what they capture.
// Small callables (up to three pointers) are stored inline, larger ones on the heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zub_base {

template <class Signature>
class UniqueFunction;

template <class R, class... Args>
class UniqueFunction<R(Args...)> {
public:
    UniqueFunction() noexcept = default;
    UniqueFunction(std::nullptr_t) noexcept {}

    template <class F,
              class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, UniqueFunction> && std::is_invocable_r_v<R, D&, Args...>>>
    UniqueFunction(F&& f)
    {
        if constexpr (fits_inline<D>) {
            ::new (static_cast<void*>(&m_storage)) D(std::forward<F>(f));
            m_ops = &inline_ops<D>;
        } else {
            *reinterpret_cast<D**>(&m_storage) = new D(std::forward<F>(f));
            m_ops = &heap_ops<D>;
        }
    }

    UniqueFunction(UniqueFunction&& other) noexcept { take(other); }

    UniqueFunction& operator=(UniqueFunction&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }

    UniqueFunction& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    UniqueFunction(const UniqueFunction&) = delete;
    UniqueFunction& operator=(const UniqueFunction&) = delete;

    ~UniqueFunction() { reset(); }

    explicit operator bool() const noexcept { return m_ops != nullptr; }

    R operator()(Args... args)
    {
        return m_ops->invoke(&m_storage, std::forward<Args>(args)...);
    }

    void reset() noexcept
    {
        if (m_ops) {
            auto* ops = m_ops;
            m_ops = nullptr;
            ops->destroy(&m_storage);
        }
    }

private:
    using Storage = std::aligned_storage_t<3 * sizeof(void*), alignof(std::max_align_t)>;

    struct Ops {
        R (*invoke)(void*, Args&&...);
        void (*move)(void* from, void* to) noexcept;
        void (*destroy)(void*) noexcept;
    };

    template <class D>
    static constexpr bool fits_inline = sizeof(D) <= sizeof(Storage) && alignof(D) <= alignof(Storage)
        && std::is_nothrow_move_constructible_v<D>;

    template <class D>
    static constexpr Ops inline_ops = {
        [](void* s, Args&&... args) -> R { return (*std::launder(static_cast<D*>(s)))(std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept {
            D* src = std::launder(static_cast<D*>(from));
            ::new (to) D(std::move(*src));
            src->~D();
        },
        [](void* s) noexcept { std::launder(static_cast<D*>(s))->~D(); },
    };

    template <class D>
    static constexpr Ops heap_ops = {
        [](void* s, Args&&... args) -> R { return (**static_cast<D**>(s))(std::forward<Args>(args)...); },
        [](void* from, void* to) noexcept { *static_cast<D**>(to) = *static_cast<D**>(from); },
        [](void* s) noexcept { delete *static_cast<D**>(s); },
    };

    void take(UniqueFunction& other) noexcept
    {
        if (other.m_ops) {
            other.m_ops->move(&other.m_storage, &m_storage);
            m_ops = other.m_ops;
            other.m_ops = nullptr;
        }
    }

    Storage m_storage;
    const Ops* m_ops = nullptr;
};

} // namespace zub_base
