#pragma once

// Building blocks the public templates share with the runtime: the value
// cell that holds a signal's or memo's value, shared callables with a plain
// count, and the erased write operation. Not for use outside the package.

#include <cstdint>
#include <cstring>
#include <source_location>
#include <type_traits>
#include <utility>

namespace zub_reactive::detail {

// The run-time identity of a value type: the address of a per-type tag.
using TypeId = const void*;
template <class T>
inline constexpr char type_tag = 0;
template <class T>
constexpr TypeId type_id() noexcept
{
    return &type_tag<std::remove_cvref_t<T>>;
}

// Shared between a node and the reads in progress. `in_use` is 0 when free,
// the number of shared holds while reads lend the value, -1 while a write stores.
struct ValueCell {
    std::uint32_t shares = 1;
    std::int32_t in_use = 0;
    TypeId type;
    void (*destroy)(ValueCell*) noexcept;
};

template <class T>
struct TypedCell final : ValueCell {
    T value;

    template <class... A>
    explicit TypedCell(A&&... args) : ValueCell { 1, 0, type_id<T>(), &destroy_cell }, value(std::forward<A>(args)...)
    {
    }
    static void destroy_cell(ValueCell* cell) noexcept { delete static_cast<TypedCell*>(cell); }
};

template <class T>
T* cell_value(ValueCell& cell) noexcept
{
    return cell.type == type_id<T>() ? &static_cast<TypedCell<T>&>(cell).value : nullptr;
}

// Copies a cell's value of type T to `out`, a T.
template <class T>
void copy_typed(const ValueCell& cell, void* out) noexcept
{
    std::memcpy(out, &static_cast<const TypedCell<T>&>(cell).value, sizeof(T));
}

inline void retain_cell(ValueCell* cell) noexcept { ++cell->shares; }
inline void release_cell(ValueCell* cell) noexcept
{
    if (--cell->shares == 0)
        cell->destroy(cell);
}

// One share of a cell, released on destruction.
class CellRef {
public:
    CellRef() noexcept = default;
    explicit CellRef(ValueCell* adopted) noexcept : m_cell(adopted) {}
    CellRef(CellRef&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
    CellRef& operator=(CellRef&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_cell, nullptr));
        return *this;
    }
    CellRef(const CellRef&) = delete;
    CellRef& operator=(const CellRef&) = delete;
    ~CellRef() { reset(); }

    ValueCell* get() const noexcept { return m_cell; }
    ValueCell* operator->() const noexcept { return m_cell; }
    explicit operator bool() const noexcept { return m_cell != nullptr; }
    void reset(ValueCell* adopted = nullptr) noexcept
    {
        if (auto* old = std::exchange(m_cell, adopted))
            release_cell(old);
    }
    ValueCell* release() noexcept { return std::exchange(m_cell, nullptr); }

private:
    ValueCell* m_cell = nullptr;
};

// A shared callable with a plain (single-thread) share count.
template <class Signature>
class SharedFn;

template <class R, class... A>
class SharedFn<R(A...)> {
    struct Box {
        std::uint32_t shares = 1;
        virtual ~Box() = default;
        virtual R call(A... args) = 0;
    };
    template <class F>
    struct Impl final : Box {
        F f;
        explicit Impl(F&& fn) : f(std::move(fn)) {}
        R call(A... args) override { return f(std::forward<A>(args)...); }
    };

public:
    SharedFn() noexcept = default;
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, SharedFn> && std::is_invocable_r_v<R, D&, A...>>>
    explicit SharedFn(F&& f) : m_box(new Impl<D>(D(std::forward<F>(f))))
    {
    }
    SharedFn(const SharedFn& other) noexcept : m_box(other.m_box)
    {
        if (m_box)
            ++m_box->shares;
    }
    SharedFn(SharedFn&& other) noexcept : m_box(std::exchange(other.m_box, nullptr)) {}
    SharedFn& operator=(SharedFn other) noexcept
    {
        std::swap(m_box, other.m_box);
        return *this;
    }
    ~SharedFn() { reset(); }

    explicit operator bool() const noexcept { return m_box != nullptr; }
    R operator()(A... args) const { return m_box->call(std::forward<A>(args)...); }
    void reset() noexcept
    {
        if (auto* box = std::exchange(m_box, nullptr); box && --box->shares == 0)
            delete box;
    }

private:
    Box* m_box = nullptr;
};

// A memo's compute callable and equality test. compute() runs with the
// runtime free and stages the new value; the other operations run inside a
// runtime step.
struct MemoFn {
    explicit MemoFn(bool equality) noexcept : has_equals(equality) {}
    std::uint32_t shares = 1;
    const bool has_equals;
    virtual ~MemoFn() = default;
    virtual void compute() = 0;
    virtual bool staged_equals(ValueCell& old) const = 0;
    // Moves the staged value into `old` when nothing else holds it, or into a
    // new cell; answers the cell the node keeps.
    virtual ValueCell* store_staged(ValueCell* old) = 0;
    // Both in one: none when the staged value equals the old one (and stays
    // staged), else what store_staged answers.
    virtual ValueCell* settle(ValueCell* old) = 0;
    virtual void drop_staged() noexcept = 0;
};

class MemoFnRef {
public:
    MemoFnRef() noexcept = default;
    explicit MemoFnRef(MemoFn* adopted) noexcept : m_fn(adopted) {}
    MemoFnRef(const MemoFnRef& other) noexcept : m_fn(other.m_fn)
    {
        if (m_fn)
            ++m_fn->shares;
    }
    MemoFnRef(MemoFnRef&& other) noexcept : m_fn(std::exchange(other.m_fn, nullptr)) {}
    MemoFnRef& operator=(MemoFnRef other) noexcept
    {
        std::swap(m_fn, other.m_fn);
        return *this;
    }
    ~MemoFnRef()
    {
        if (m_fn && --m_fn->shares == 0)
            delete m_fn;
    }
    MemoFn* get() const noexcept { return m_fn; }
    MemoFn* operator->() const noexcept { return m_fn; }
    explicit operator bool() const noexcept { return m_fn != nullptr; }

private:
    MemoFn* m_fn = nullptr;
};

// The erased write operation: applied to the stored value with the runtime
// held; answers whether the value counts as changed. Lives in the writer's frame.
struct WriteOp {
    bool (*apply)(void* self, ValueCell& cell);
    void* self;
};

[[noreturn]] void panic_disposed_read(const std::source_location& created_at);
[[noreturn]] void panic_cell_in_use();

// Holds a cell shared for the length of a read.
class SharedHold {
public:
    explicit SharedHold(ValueCell* cell) : m_cell(cell)
    {
        if (cell->in_use < 0)
            panic_cell_in_use();
        ++cell->in_use;
    }
    ~SharedHold() { --m_cell->in_use; }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    ValueCell* m_cell;
};

} // namespace zub_reactive::detail
