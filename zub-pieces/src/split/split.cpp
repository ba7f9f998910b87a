#include <zub_pieces/split/split.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/element_id/element_id.hpp>
#include <zub_core/layout/pass_through.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/canvas/canvas.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/caps.hpp>
#include <zub_spec/kinds.hpp>

#include "pane_size.hpp"

namespace zub_pieces::split {

using zub_core::layout::LayoutOps;
using zub_core::layout::PaneSizes;
using zub_core::tree::TreeOps;
using zub_geometry::Rect;
using zub_geometry::Size;

namespace {

// Writes echoed between a divider and the bound share are dropped below this.
constexpr double ECHO = 1e-6;

double unit(double share) { return std::isnan(share) ? 0.5 : std::clamp(share, 0.0, 1.0); }

void relayout(RNode node)
{
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.mark_needs_measure(node);
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
}

void remeasure_later(RNode node)
{
    zub_core::tree::with_tree([&](TreeOps& t) {
        t.mark_needs_measure(node);
        t.mark_layout_dirty();
    });
}

} // namespace

double clamp_share(double share, double total, double min)
{
    if (total > 0 && 2 * min < total)
        return std::isnan(share) ? 0.5 : std::clamp(share, min / total, 1 - min / total);
    return unit(share);
}

Size ComposedLayout::measure(LayoutOps&, const std::vector<RNode>&, zub_spec::Proposal proposal) const
{
    return { proposal.width.value_or(480), proposal.height.value_or(640) };
}

void ComposedLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    ComposedState& s = *m_state;
    const bool side_by_side = s.axis == SplitAxis::SideBySide;
    const double len = side_by_side ? bounds.width : bounds.height;
    s.extent = len;
    const double avail = std::max(len - DIVIDER, 0.0);
    const double a = std::round(avail * clamp_share(s.share, avail, s.min));
    const double b = std::max(avail - a, 0.0);
    const double w = bounds.width;
    const double h = bounds.height;
    const Rect frames[3] = {
        side_by_side ? Rect { 0, 0, a, h } : Rect { 0, 0, w, a },
        side_by_side ? Rect { a, 0, DIVIDER, h } : Rect { 0, a, w, DIVIDER },
        side_by_side ? Rect { a + DIVIDER, 0, b, h } : Rect { 0, a + DIVIDER, w, b },
    };
    for (std::size_t i = 0; i < children.size() && i < 3; ++i)
        cx.place_child(children[i], frames[i]);
}

void record_pane_sizes(BuildCx& cx, RNode node, PaneSizes sizes)
{
    cx.on(node, [node, sizes](const zub_spec::Event& event) {
        const auto* size = event.get_if<zub_spec::events::Resized>();
        if (!size)
            return;
        Size reported { size->width, size->height };
        auto known = sizes->find(node);
        if (known != sizes->end() && known->second == reported)
            return;
        (*sizes)[node] = reported;
        relayout(node);
    });
}

RNode pane(RNode parent, std::size_t index, PaneSizes sizes)
{
    BuildCx cx(parent);
    RNode node = cx.native(zub_spec::kind_key(zub_spec::Builtin::SplitPane), zub_spec::props::SplitPaneProps { index == 1 },
                           std::make_shared<zub_core::layout::PassThrough>(), {}, false);
    record_pane_sizes(cx, node, std::move(sizes));
    return node;
}

RNode Split::build(BuildCx& cx) &&
{
    SplitAxis axis = m_axis.get_untracked();
    zub_reactive::AnyBinding<double> binding = m_share
        ? *m_share
        : zub_reactive::AnyBinding<double>::create(zub_reactive::Signal<double>::create(0.5));
    double share = unit(binding.get_untracked());
    if (zub_core::tree::capability(zub_spec::Cap::Split) == zub_spec::Support::Native)
        return std::move(*this).build_native(cx, axis, share, binding);
    return std::move(*this).build_composed(cx, axis, share, binding);
}

RNode Split::build_native(BuildCx& cx, SplitAxis axis, double share, zub_reactive::AnyBinding<double> binding) &&
{
    PaneSizes sizes = std::make_shared<std::map<RNode, Size>>();
    auto vertical = std::make_shared<bool>(axis == SplitAxis::Stacked);
    auto fraction = std::make_shared<double>(share);
    // The fraction the divider reported last; none before its first report.
    auto reported = std::make_shared<std::optional<double>>();

    RNode node = cx.native(zub_spec::kind_key(zub_spec::Builtin::Split), zub_spec::props::SplitProps { share, m_min, axis },
                           std::make_shared<zub_core::layout::SplitLayout>(sizes, vertical, fraction), {}, false);
    RNode first = pane(node, 0, sizes);
    {
        BuildCx inner(first);
        zub_core::build::build(std::move(m_first), inner);
    }
    RNode second = pane(node, 1, sizes);
    {
        BuildCx inner(second);
        zub_core::build::build(std::move(m_second), inner);
    }

    zub_reactive::bind_seeded(axis, [axis_source = m_axis] { return axis_source.get(); }, [node, vertical](SplitAxis now) {
        *vertical = now == SplitAxis::Stacked;
        zub_core::tree::with_tree([&](TreeOps& t) {
            t.patch(node, zub_spec::props::SplitPatch { zub_spec::props::SplitPatch::Axis { now } }, false);
        });
        relayout(node);
    });
    zub_reactive::bind_seeded(share, [binding] { return binding.get(); }, [node, fraction, reported](double now) {
        now = unit(now);
        *fraction = now;
        // The divider's own movement is not sent back to it.
        if (*reported && std::abs(**reported - now) <= ECHO)
            return;
        zub_core::tree::with_tree([&](TreeOps& t) {
            t.patch(node, zub_spec::props::SplitPatch { zub_spec::props::SplitPatch::Fraction { now } }, false);
        });
        relayout(node);
    });
    cx.on(node, [binding, reported](const zub_spec::Event& event) {
        const auto* value = event.get_if<zub_spec::events::ValueChanged>();
        if (!value || std::isnan(value->value))
            return;
        double now = unit(value->value);
        *reported = now;
        if (std::abs(binding.get_untracked() - now) > ECHO)
            binding.set(now);
    });
    return node;
}

RNode Split::build_composed(BuildCx& cx, SplitAxis axis, double share, zub_reactive::AnyBinding<double> binding) &&
{
    auto state = std::make_shared<ComposedState>(ComposedState { share, m_min, 0, axis });
    RNode node = cx.layout_only(std::make_shared<ComposedLayout>(state), {}, false);
    BuildCx inner(node);
    zub_core::build::build(std::move(m_first), inner);

    canvas::Reactive<SplitAxis> axis_source = m_axis;
    auto start = std::make_shared<double>(share);
    auto divider = decorators::Decorated(canvas::canvas([axis_source](canvas::Draw& draw, Size size) {
                       const zub_spec::Color grey { 0.5, 0.5, 0.5, 0.45 };
                       if (axis_source.get() == SplitAxis::SideBySide)
                           draw.fill(zub_spec::Shape { zub_spec::shape::Rect { { std::floor(size.width / 2), 0, 1, size.height } } }, grey);
                       else
                           draw.fill(zub_spec::Shape { zub_spec::shape::Rect { { 0, std::floor(size.height / 2), size.width, 1 } } }, grey);
                   }))
                       .cursor([axis_source] {
                           using Standard = zub_spec::Cursor::Standard;
                           return zub_spec::Cursor { axis_source.get() == SplitAxis::SideBySide ? Standard::ColumnResize
                                                                                                : Standard::RowResize };
                       })
                       .on_drag([state, start, binding](const zub_spec::events::Drag& drag) {
                           if (drag.phase == zub_spec::Phase::Began) {
                               *start = state->share;
                               return;
                           }
                           const double avail = std::max(state->extent - DIVIDER, 1.0);
                           const double moved = state->axis == SplitAxis::SideBySide ? drag.dx : drag.dy;
                           const double now = clamp_share(*start + moved / avail, avail, state->min);
                           if (std::abs(binding.get_untracked() - now) > ECHO)
                               binding.set(now);
                       })
                       .id(ZUB_ELEMENT_ID("zub_split_divider"));
    zub_core::build::build(std::move(divider), inner);
    zub_core::build::build(std::move(m_second), inner);

    zub_reactive::bind_seeded(axis, [axis_source] { return axis_source.get(); }, [node, state](SplitAxis now) {
        state->axis = now;
        remeasure_later(node);
    });
    zub_reactive::bind_seeded(share, [binding] { return binding.get(); }, [node, state](double now) {
        state->share = unit(now);
        remeasure_later(node);
    });
    return node;
}

} // namespace zub_pieces::split
