#pragma once

// A Memo derives a value from other reactive values. It computes at
// creation, is marked when a source changes, and recomputes on demand when
// read or verified; a recomputed value equal to the old one (by T's own
// equality) is no change for its observers.

#include <concepts>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include <zub_reactive/detail/entry.hpp>
#include <zub_reactive/signal.hpp>

namespace zub_reactive {

namespace detail {
template <class T, class F>
struct MemoFnImpl final : MemoFn {
    F f;
    std::optional<T> staged;

    explicit MemoFnImpl(F&& fn) : MemoFn(std::equality_comparable<T>), f(std::move(fn)) {}
    void compute() override { staged.emplace(f()); }
    bool staged_equals(ValueCell& old) const override
    {
        if constexpr (std::equality_comparable<T>) {
            const T* value = cell_value<T>(old);
            return value && staged && *value == *staged;
        } else {
            return false;
        }
    }
    ValueCell* store_staged(ValueCell* old) override
    {
        if constexpr (std::is_move_assignable_v<T>) {
            // Nobody else holds the old cell: assigning in place is the same as replacing it.
            if (old && old->shares == 1 && old->in_use == 0) {
                if (T* value = cell_value<T>(*old)) {
                    *value = std::move(*staged);
                    staged.reset();
                    return old;
                }
            }
        }
        auto* cell = new TypedCell<T>(std::move(*staged));
        staged.reset();
        return cell;
    }
    ValueCell* settle(ValueCell* old) override
    {
        if constexpr (std::equality_comparable<T>) {
            if (old) {
                SharedHold hold(old);
                if (MemoFnImpl::staged_equals(*old))
                    return nullptr;
            }
        }
        return MemoFnImpl::store_staged(old);
    }
    void drop_staged() noexcept override { staged.reset(); }
};
} // namespace detail

template <class T>
class Memo : public detail::Reads<Memo<T>, T> {
public:
    using value_type = T;

    // Owned by the current scope, like a reaction.
    template <class F>
    static Memo create(F&& compute, std::source_location site = std::source_location::current())
    {
        using D = std::decay_t<F>;
        detail::MemoFnRef fn(new detail::MemoFnImpl<T, D>(D(std::forward<F>(compute))));
        return Memo(detail::create_memo_node(std::move(fn), site), site);
    }

    NodeKey key() const noexcept { return m_key; }
    const std::source_location& created_at() const noexcept { return m_site; }

private:
    friend class detail::Reads<Memo<T>, T>;
    Memo(NodeKey key, std::source_location site) noexcept : m_key(key), m_site(site) {}
    // Brings the memo up to date first.
    detail::CellRef fetch_cell() const { return detail::read_memo_cell(m_key); }
    bool copy_value(T* out) const
    {
        return detail::copy_memo_cell(m_key, detail::type_id<T>(), &detail::copy_typed<T>, out);
    }

    NodeKey m_key;
    std::source_location m_site;
};

} // namespace zub_reactive
