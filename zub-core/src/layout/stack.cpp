#include <zub_core/layout/stack.hpp>

#include "layout/common.hpp"

namespace zub_core::layout {

using namespace detail;

namespace {

bool grows_along_main(const Flex& f, bool row) { return row ? f.grows_horizontally : f.grows_vertically; }
bool grows_along_cross(const Flex& f, bool row) { return row ? f.grows_vertically : f.grows_horizontally; }

double gaps_for(std::size_t n, double spacing) { return n == 0 ? 0.0 : spacing * static_cast<double>(n - 1); }

double main_total(const std::vector<Size>& sizes, bool row, double spacing)
{
    double sum = 0;
    for (auto s : sizes)
        sum += main_of(s, row);
    return sum + gaps_for(sizes.size(), spacing);
}

} // namespace

void StackLayout::flatten(LayoutOps& cx, const std::vector<RNode>& children, std::vector<RNode>& out)
{
    for (auto child : children) {
        if (cx.flex_of(child).transparent)
            flatten(cx, cx.children_of(child), out);
        else
            out.push_back(child);
    }
}

std::vector<Size> StackLayout::negotiate(Axis axis, LayoutOps& cx, const std::vector<RNode>& children,
    Proposal proposal, double spacing)
{
    const bool row = axis == Axis::Horizontal;
    const auto n = children.size();
    const double gaps = gaps_for(n, spacing);
    const auto main = main_of(proposal, row);
    const auto cross = cross_of(proposal, row);

    enum class Role : std::uint8_t { Fixed, Rest, Growing, Spacer };
    std::vector<Role> roles(n, Role::Fixed);
    std::vector<Size> sizes(n);
    std::size_t growing = 0;
    double sum = 0;

    // Natural extents of the fixed children; the others wait for what is left.
    for (std::size_t i = 0; i < n; ++i) {
        const auto f = cx.flex_of(children[i]);
        if (f.spacer)
            roles[i] = Role::Spacer;
        else if (grows_along_main(f, row))
            roles[i] = Role::Growing;
        else if (!row && f.fills_rest_of_column)
            roles[i] = Role::Rest;
        if (roles[i] == Role::Spacer || roles[i] == Role::Growing) {
            ++growing;
            continue;
        }
        if (roles[i] == Role::Rest)
            continue;
        sizes[i] = cx.measure_child(children[i], proposal_of(std::nullopt, cross, row));
        sum += main_of(sizes[i], row);
    }

    // Too long: earlier children keep their extent, later ones are squeezed first.
    if (main && sum > at_least_zero(*main - gaps)) {
        double remaining = at_least_zero(*main - gaps);
        sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (roles[i] != Role::Fixed)
                continue;
            if (main_of(sizes[i], row) > remaining)
                sizes[i] = cx.measure_child(children[i], proposal_of(remaining, cross, row));
            const double extent = main_of(sizes[i], row);
            sum += extent;
            remaining = at_least_zero(remaining - extent);
        }
    }

    // Children that fill the rest of a column, each with what the ones before left.
    for (std::size_t i = 0; i < n; ++i) {
        if (roles[i] != Role::Rest)
            continue;
        std::optional<double> offer;
        if (main)
            offer = at_least_zero(*main - sum - gaps);
        sizes[i] = cx.measure_child(children[i], proposal_of(offer, cross, row));
        sum += main_of(sizes[i], row);
    }

    // Spacers and growing children share the free space equally.
    if (growing > 0) {
        std::optional<double> share;
        if (main)
            share = at_least_zero(*main - sum - gaps) / static_cast<double>(growing);
        for (std::size_t i = 0; i < n; ++i) {
            if (roles[i] == Role::Spacer)
                sizes[i] = size_of(share.value_or(0), 0, row);
            else if (roles[i] == Role::Growing)
                sizes[i] = cx.measure_child(children[i], proposal_of(share, cross, row));
        }
    }
    return sizes;
}

Size StackLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    std::vector<RNode> flat;
    flatten(cx, children, flat);
    if (flat.empty())
        return {};
    const bool row = axis == Axis::Horizontal;
    const auto sizes = negotiate(axis, cx, flat, proposal, spacing);

    bool any_main_grow = false;
    bool any_cross_grow = false;
    for (auto child : flat) {
        const auto f = cx.flex_of(child);
        any_main_grow = any_main_grow || f.spacer || grows_along_main(f, row);
        any_cross_grow = any_cross_grow || grows_along_cross(f, row);
    }

    double main = main_total(sizes, row, spacing);
    if (any_main_grow && main_of(proposal, row))
        main = std::max(main, *main_of(proposal, row));

    double cross = 0;
    for (auto s : sizes)
        cross = std::max(cross, cross_of(s, row));
    if (row && alignment == Across::FirstBaseline) {
        std::optional<double> ascent;
        double descent = 0;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            if (auto b = cx.baseline_of(flat[i], sizes[i])) {
                ascent = std::max(ascent.value_or(*b), *b);
                descent = std::max(descent, sizes[i].height - *b);
            }
        }
        if (ascent)
            cross = std::max(cross, *ascent + descent);
    }
    if (any_cross_grow && cross_of(proposal, row))
        cross = *cross_of(proposal, row);

    return size_of(main, cross, row);
}

void StackLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    std::vector<RNode> flat;
    flatten(cx, children, flat);
    if (flat.empty())
        return;
    const bool row = axis == Axis::Horizontal;
    const auto sizes = negotiate(axis, cx, flat, exact(bounds.width, bounds.height), spacing);

    const double main_length = row ? bounds.width : bounds.height;
    const double cross_length = row ? bounds.height : bounds.width;
    if (main_length > 0.5 && main_total(sizes, row, spacing) - main_length > 0.5)
        cx.report_overflow();

    const bool by_baseline = row && alignment == Across::FirstBaseline;
    std::vector<std::optional<double>> baselines(by_baseline ? flat.size() : 0);
    double ascent = 0;
    if (by_baseline) {
        bool any = false;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            baselines[i] = cx.baseline_of(flat[i], sizes[i]);
            if (baselines[i]) {
                ascent = any ? std::max(ascent, *baselines[i]) : *baselines[i];
                any = true;
            }
        }
    }

    double cursor = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const double free = cross_length - cross_of(sizes[i], row);
        double offset = 0;
        if (by_baseline && baselines[i])
            offset = ascent - *baselines[i]; // may be negative: the baselines line up
        else if (alignment == Across::Centre || alignment == Across::FirstBaseline)
            offset = at_least_zero(free * 0.5);
        else if (alignment == Across::End)
            offset = at_least_zero(free);
        const double x = row ? cursor : offset;
        const double y = row ? offset : cursor;
        cx.place_child(flat[i], { x, y, sizes[i].width, sizes[i].height });
        cursor += main_of(sizes[i], row) + spacing;
    }
}

std::optional<double> StackLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    std::vector<RNode> flat;
    flatten(cx, children, flat);
    if (flat.empty())
        return std::nullopt;
    const bool row = axis == Axis::Horizontal;
    const auto sizes = negotiate(axis, cx, flat, exact(size), spacing);

    std::optional<double> answer;
    if (row) {
        for (std::size_t i = 0; i < flat.size(); ++i) {
            if (auto b = cx.baseline_of(flat[i], sizes[i]))
                answer = std::max(answer.value_or(*b), *b);
        }
        return answer;
    }
    double y = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
        if (auto b = cx.baseline_of(flat[i], sizes[i]))
            return y + *b;
        y += sizes[i].height + spacing;
    }
    return std::nullopt;
}

} // namespace zub_core::layout
