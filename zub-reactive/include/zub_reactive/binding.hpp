#pragma once

// Bindings: the two-way connection between an editing widget and the state
// it edits. Widgets are generic over a Binding (every Signal is one); an
// ErasedBinding calls one through virtual operations, and an AnyBinding is
// a copyable handle to a signal holding the current erased binding.

#include <concepts>
#include <memory>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include <zub_reactive/signal.hpp>

namespace zub_reactive {

// read is tracked and peek untracked; write stores; a preview is a value
// while the user still edits, a commit ends the edit, a teardown hands over
// an uncommitted edit when the widget goes away; end_preview ends a preview
// without a value.
template <class B, class T>
concept Binding = requires(const B& b, T v) {
    { b.read() } -> std::convertible_to<T>;
    { b.peek() } -> std::convertible_to<T>;
    b.write(std::move(v));
    b.write_preview(std::move(v));
    b.write_commit(std::move(v));
    b.write_teardown(std::move(v));
    b.end_preview();
};

template <class T>
class ErasedBinding {
public:
    virtual ~ErasedBinding() = default;
    virtual T erased_read() const = 0;
    virtual T erased_peek() const = 0;
    virtual void erased_write(T value) const = 0;
    virtual void erased_write_preview(T value) const = 0;
    virtual void erased_write_commit(T value) const = 0;
    virtual void erased_write_teardown(T value) const = 0;
    virtual void erased_end_preview() const = 0;
};

// Makes any binding an ErasedBinding by calling the operation of the same meaning.
template <class T, Binding<T> B>
class BindingAdapter final : public ErasedBinding<T> {
public:
    explicit BindingAdapter(B binding) : m_binding(std::move(binding)) {}
    T erased_read() const override { return m_binding.read(); }
    T erased_peek() const override { return m_binding.peek(); }
    void erased_write(T value) const override { m_binding.write(std::move(value)); }
    void erased_write_preview(T value) const override { m_binding.write_preview(std::move(value)); }
    void erased_write_commit(T value) const override { m_binding.write_commit(std::move(value)); }
    void erased_write_teardown(T value) const override { m_binding.write_teardown(std::move(value)); }
    void erased_end_preview() const override { m_binding.end_preview(); }

private:
    B m_binding;
};

template <class T>
class AnyBinding {
public:
    using value_type = T;
    using Erased = std::shared_ptr<const ErasedBinding<T>>;

    // Holds a copy of `binding` in a holder signal of the current scope; the
    // holder's creation site is fixed, the same for every AnyBinding.
    template <Binding<T> B>
    static AnyBinding create(B binding)
    {
        Erased erased = std::make_shared<const BindingAdapter<T, B>>(std::move(binding));
        return AnyBinding(Signal<Erased>::new_in(Scope::current(), std::move(erased), std::source_location::current()));
    }

    // Reaches what the inner binding reads (not the holder).
    T get() const { return fetch()->erased_read(); }
    T get_untracked() const { return fetch()->erased_peek(); }
    // Tracks the holder as well; nothing once the holder is disposed.
    std::optional<T> try_get() const
    {
        auto erased = m_holder.try_with([](const Erased& e) { return e; });
        if (!erased)
            return std::nullopt;
        return (*erased)->erased_read();
    }
    void set(T value) const { fetch()->erased_write(std::move(value)); }
    void set_if_changed(T value) const
        requires std::equality_comparable<T>
    {
        Erased erased = fetch();
        if (!(erased->erased_peek() == value))
            erased->erased_write(std::move(value));
    }
    // `f` changes a copy, written back whatever it did.
    template <class F>
    void update(F&& f) const
    {
        Erased erased = fetch();
        T copy = erased->erased_peek();
        std::forward<F>(f)(copy);
        erased->erased_write(std::move(copy));
    }
    // Lends `f` a copy, so `f` may write this same binding.
    template <class F>
    auto with(F&& f) const
    {
        T copy = fetch()->erased_read();
        return std::forward<F>(f)(static_cast<const T&>(copy));
    }

    // The binding operations.
    T read() const { return get(); }
    T peek() const { return get_untracked(); }
    void write(T value) const { set(std::move(value)); }
    void write_preview(T value) const { fetch()->erased_write_preview(std::move(value)); }
    void write_commit(T value) const { fetch()->erased_write_commit(std::move(value)); }
    void write_teardown(T value) const { fetch()->erased_write_teardown(std::move(value)); }
    void end_preview() const { fetch()->erased_end_preview(); }

    NodeKey key() const noexcept { return m_holder.key(); }
    const std::source_location& created_at() const noexcept { return m_holder.created_at(); }

private:
    explicit AnyBinding(Signal<Erased> holder) noexcept : m_holder(holder) {}
    // One share of the erased binding for the length of the call; panics with
    // the disposed-read message when the holder is gone.
    Erased fetch() const { return m_holder.get_untracked(); }

    Signal<Erased> m_holder;
};

} // namespace zub_reactive
