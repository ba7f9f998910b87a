#pragma once

// One of several full-size pages at a time. Which pages exist and which is
// shown live in the application's `PagerState` signal; the pager never
// changes it, it reports the page the user asks for through `on_select` and
// follows the state. On a toolkit with a native pager the pages are children
// of a "zub.piece.pager" node whose swipes it reports; elsewhere only the
// current page of a plain container is presented.
//
// A native pager reports a drag between pages as text: "begin <generation>"
// when it starts and "settle <generation> <page>" when it ends; reports of
// another generation are stale and ignored, and page selections that arrive
// while a drag is in progress are ignored too.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/controls.hpp>

namespace zub_pieces::pager {

using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::tree::RNode;
using zub_spec::controls::pager::PagerState;

// Takes the key of the page the user wants shown.
using OnSelect = zub_base::SharedFunction<void(std::uint64_t)>;

// Every page at the node's origin with the node's full size; the node is
// exactly as large as proposed (0 for a missing dimension).
class PageLayout final : public zub_core::layout::Layout {
public:
    zub_core::layout::Size measure(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
                                   zub_core::layout::Proposal proposal) const override;
    void place(zub_core::layout::LayoutOps& cx, const std::vector<RNode>& children,
               zub_core::layout::Rect bounds) const override;
};

// An unsigned decimal with an optional leading "+"; none for anything else or an overflow.
std::optional<std::uint64_t> parse_report_number(std::string_view word);

class Pager {
public:
    Pager(zub_reactive::Signal<PagerState> state, zub_reactive::Signal<bool> moving) : m_state(state), m_moving(moving) {}

    // Page i is known by the key i.
    template <class P>
    Pager page(P&& piece) &&
    {
        m_pages.push_back(AnyPiece::make(std::forward<P>(piece)));
        return std::move(*this);
    }
    Pager pages(std::vector<AnyPiece> pages) &&
    {
        for (auto& p : pages)
            m_pages.push_back(std::move(p));
        return std::move(*this);
    }
    template <class F>
    Pager on_select(F&& callback) &&
    {
        m_on_select = OnSelect(std::forward<F>(callback));
        return std::move(*this);
    }

    RNode build(BuildCx& cx) &&;

private:
    std::vector<AnyPiece> m_pages;
    zub_reactive::Signal<PagerState> m_state;
    zub_reactive::Signal<bool> m_moving;
    OnSelect m_on_select;
};

inline Pager pager(zub_reactive::Signal<PagerState> state, zub_reactive::Signal<bool> moving)
{
    return Pager(state, moving);
}

// The toolkit's answer for pagers, unchanged.
zub_spec::Support support();

} // namespace zub_pieces::pager
