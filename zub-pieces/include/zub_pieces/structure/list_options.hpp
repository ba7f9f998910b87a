#pragma once

// The option values a list takes: where a moved row may land, whether a row
// may be deleted, the actions a swiped row offers, a two-way selection in
// row tokens, and the row height of the native list.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include <zub_base/shared_function.hpp>
#include <zub_geometry/color.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_pieces::structure {

using canvas::Reactive;
using sources::TextSource;

// A reorder guard's answer for (from row, to row).
struct MoveVerdict {
    enum class Kind : std::uint8_t { Allow, Deny, Redirect };
    Kind kind = Kind::Allow;
    std::size_t row = 0; // the target of a redirect

    static constexpr MoveVerdict allow() { return {}; }
    static constexpr MoveVerdict deny() { return { Kind::Deny, 0 }; }
    static constexpr MoveVerdict redirect(std::size_t row) { return { Kind::Redirect, row }; }
    friend bool operator==(const MoveVerdict&, const MoveVerdict&) = default;
};

// Rows of a fixed height in points, or rows the native list measures.
struct RowHeight {
    std::optional<double> fixed {};
    static RowHeight automatic() { return {}; }
    static RowHeight fixed_at(double points) { return { points }; }
    friend bool operator==(const RowHeight&, const RowHeight&) = default;
};

class Reorder {
public:
    using Guard = zub_base::SharedFunction<MoveVerdict(std::size_t from, std::size_t to)>;

    explicit Reorder(zub_base::SharedFunction<void(std::size_t from, std::size_t to)> on_move) : m_on_move(std::move(on_move)) {}

    Reorder guard(Guard guard) &&
    {
        m_guard = std::move(guard);
        return std::move(*this);
    }
    Reorder enabled(Reactive<bool> enabled) &&
    {
        m_enabled = std::move(enabled);
        return std::move(*this);
    }

    const zub_base::SharedFunction<void(std::size_t, std::size_t)>& on_move() const { return m_on_move; }
    const std::optional<Guard>& guard_fn() const { return m_guard; }
    const Reactive<bool>& is_enabled() const { return m_enabled; }

private:
    zub_base::SharedFunction<void(std::size_t, std::size_t)> m_on_move;
    std::optional<Guard> m_guard {};
    Reactive<bool> m_enabled { true };
};

class Delete {
public:
    using Guard = zub_base::SharedFunction<bool(std::size_t row)>;

    explicit Delete(zub_base::SharedFunction<void(std::size_t row)> action) : m_action(std::move(action)) {}

    template <class A>
    Delete label(A&& text) &&
    {
        m_label = sources::into_text(std::forward<A>(text));
        return std::move(*this);
    }
    Delete guard(Guard guard) &&
    {
        m_guard = std::move(guard);
        return std::move(*this);
    }
    Delete enabled(Reactive<bool> enabled) &&
    {
        m_enabled = std::move(enabled);
        return std::move(*this);
    }

    const std::optional<TextSource>& label_text() const { return m_label; }
    const zub_base::SharedFunction<void(std::size_t)>& action() const { return m_action; }
    const std::optional<Guard>& guard_fn() const { return m_guard; }
    const Reactive<bool>& is_enabled() const { return m_enabled; }

private:
    std::optional<TextSource> m_label {};
    zub_base::SharedFunction<void(std::size_t)> m_action;
    std::optional<Guard> m_guard {};
    Reactive<bool> m_enabled { true };
};

// One action offered when a row is swiped. Fresh from `swipe_action` it does
// nothing, is plain, untinted and without a symbol.
class SwipeAction {
public:
    explicit SwipeAction(TextSource label) : m_label(std::move(label)) {}

    SwipeAction action(zub_base::SharedFunction<void()> action) &&
    {
        m_action = std::move(action);
        return std::move(*this);
    }
    SwipeAction tint(zub_geometry::Color tint) &&
    {
        m_tint = tint;
        return std::move(*this);
    }
    SwipeAction destructive() &&
    {
        m_style = 1;
        return std::move(*this);
    }
    SwipeAction symbol(zub_spec::Symbol symbol) &&
    {
        m_symbol = symbol;
        return std::move(*this);
    }

    const TextSource& label() const { return m_label; }
    const zub_base::SharedFunction<void()>& run() const { return m_action; }
    const std::optional<zub_geometry::Color>& tint_color() const { return m_tint; }
    std::uint8_t style() const { return m_style; }
    const std::optional<zub_spec::Symbol>& symbol_value() const { return m_symbol; }

private:
    TextSource m_label;
    zub_base::SharedFunction<void()> m_action = [] {};
    std::optional<zub_geometry::Color> m_tint {};
    std::uint8_t m_style = 0;
    std::optional<zub_spec::Symbol> m_symbol {};
};

template <class A>
SwipeAction swipe_action(A&& label)
{
    return SwipeAction(sources::into_text(std::forward<A>(label)));
}

// A two-way single selection in row tokens. `token_of` must give the token
// the row connection computes for the same key.
template <class K>
struct ListSelection {
    zub_base::SharedFunction<std::optional<std::uint64_t>()> selected_token;
    zub_base::SharedFunction<void(std::optional<std::uint64_t>)> write_token;
    zub_base::SharedFunction<std::uint64_t(const K&)> token_of;
};

} // namespace zub_pieces::structure
