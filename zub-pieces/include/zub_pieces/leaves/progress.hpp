#pragma once

// Small leaves: a progress bar (or, without a fraction, a spinner), a thin
// dividing line of either orientation, and a spacer that a row or column
// stretches along its axis. VerticalLeaf lays out a native leaf as if it
// were turned by a quarter.

#include <optional>
#include <utility>
#include <vector>

#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_pieces/canvas/reactive.hpp>
#include <zub_pieces/sources/sources.hpp>

namespace zub_pieces::leaves {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

class Progress {
public:
    // Indeterminate: a spinner.
    Progress() = default;
    explicit Progress(sources::FractionSource fraction) : m_fraction(std::move(fraction)) {}

    // Whether a spinner turns: fixed, a signal or a callback. A bar ignores it.
    template <class F>
    Progress animating(F&& flag) &&
    {
        m_animating = canvas::into_reactive<bool>(std::forward<F>(flag));
        return std::move(*this);
    }
    Progress large(bool on = true) &&
    {
        m_large = on;
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    std::optional<sources::FractionSource> m_fraction;
    canvas::Reactive<bool> m_animating { true };
    bool m_large = false;
};

// A fraction: a number, a number signal or a callback; kept within 0 … 1.
template <class F>
Progress progress(F&& fraction)
{
    return Progress(sources::into_fraction(std::forward<F>(fraction)));
}

// The spinner of settings rows: turning, regular size.
inline Progress spinner() { return Progress().animating(true); }

class Divider {
public:
    static Divider horizontal() { return Divider(false); }
    static Divider vertical() { return Divider(true); }
    RNode build(BuildCx& cx) &&;

private:
    explicit Divider(bool vertical) : m_vertical(vertical) {}
    bool m_vertical;
};

inline Divider divider() { return Divider::horizontal(); }

// Empty space without a minimum length.
class Spacer {
public:
    RNode build(BuildCx& cx) &&;
};

inline Spacer spacer() { return {}; }

// Measures the node's own view with the proposal's width and height swapped
// and swaps the answer back.
class VerticalLeaf final : public zub_core::layout::Layout {
public:
    zub_geometry::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                               zub_spec::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_geometry::Rect bounds) const override;
};

} // namespace zub_pieces::leaves
