#include <zub_pieces/forms/forms.hpp>

#include <algorithm>
#include <cmath>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/decorators/decorated.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/a11y.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::forms {

namespace layout = zub_core::layout;
using containers::CrossAlignment;

namespace {

// The larger of two lengths; a NaN operand does not count.
double larger(double a, double b) { return std::fmax(a, b); }

leaves::Label footnote(TextSource text)
{
    return leaves::Label(std::move(text)).font(zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Footnote }).lines(0);
}

RNode build_card(BuildCx& cx, std::vector<AnyPiece> rows)
{
    zub_spec::props::ContainerProps card;
    card.corner_radius = CARD_CORNER_RADIUS;
    card.clip = true;
    card.surface_style = 0; // the section-card surface
    layout::Flex flex;
    flex.grows_horizontally = true;
    RNode node = cx.native("zub.container", card, std::make_shared<const SectionCardLayout>(), flex, false);
    BuildCx inner(node);
    zub_core::build::build(
        decorators::Decorated(containers::Column(std::move(rows)).spacing(CARD_ROW_SPACING).align(CrossAlignment::Start))
            .padding(CARD_PADDING),
        inner);
    return node;
}

} // namespace

double FormLabelColumn::widen(double label_width) const
{
    if (label_width > *m_width)
        *m_width = label_width;
    return *m_width;
}

RNode Form::build(BuildCx& cx) &&
{
    // Everything built inside the form finds the shared column in its scope.
    return zub_core::build::build(
        zub_core::ambient::with_environment(
            FormLabelColumn {},
            containers::Column(std::move(m_content)).spacing(FORM_SECTION_SPACING).align(CrossAlignment::Start)),
        cx);
}

RNode FormSection::build(BuildCx& cx) &&
{
    if (!m_title && !m_footer)
        return build_card(cx, std::move(m_content));
    RNode stack = containers::detail::column_node(cx, SECTION_PART_SPACING, CrossAlignment::Start);
    BuildCx inner(stack);
    if (m_title)
        zub_core::build::build(footnote(std::move(*m_title)), inner);
    build_card(inner, std::move(m_content));
    if (m_footer) {
        zub_core::build::build(decorators::Decorated(footnote(std::move(*m_footer)).secondary())
                                   .padding(zub_geometry::Insets { 0, FOOTER_INSET, 0, FOOTER_INSET }),
                               inner);
    }
    return stack;
}

// ---- Section card

Size SectionCardLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    if (children.empty())
        return { proposal.width ? larger(*proposal.width, 0.0) : 0.0, 0.0 };
    Size content = cx.measure_child(children.front(), { proposal.width, std::nullopt });
    double width = proposal.width ? larger(*proposal.width, content.width) : content.width;
    return { width, content.height };
}

void SectionCardLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.empty())
        return;
    Size content = cx.measure_child(children.front(), { bounds.width, std::nullopt });
    cx.place_child(children.front(), { bounds.x, bounds.y, bounds.width, content.height });
}

// ---- Labelled rows

struct LabeledLayout::Measured {
    bool stacked = false;
    Size label;
    Size control;
    double column = 0; // side by side only
    std::optional<double> label_baseline;
    std::optional<double> control_baseline;

    bool aligned() const { return label_baseline && control_baseline; }
    double top() const { return std::max(*label_baseline, *control_baseline); }
    // The height of the two standing on one baseline.
    double aligned_height() const
    {
        return top() + std::max(label.height - *label_baseline, control.height - *control_baseline);
    }
};

LabeledLayout::Measured LabeledLayout::measure_row(LayoutOps& cx, RNode label, RNode control,
                                                   std::optional<double> width) const
{
    Measured m;
    m.label = cx.measure_child(label, { std::nullopt, std::nullopt });
    if (width) {
        double available = std::max(*width - m.label.width - LABEL_GAP, 0.0);
        Size beside = cx.measure_child(control, { available, std::nullopt });
        if (beside.width > available + STACK_TOLERANCE) {
            m.stacked = true;
            m.control = cx.measure_child(control, { *width, std::nullopt });
            m.label_baseline = cx.baseline_of(label, m.label);
            return m;
        }
    }
    m.column = m_column ? m_column->widen(m.label.width) : m.label.width;
    std::optional<double> offered;
    if (width)
        offered = std::max(*width - m.column - LABEL_GAP, 0.0);
    m.control = cx.measure_child(control, { offered, std::nullopt });
    m.label_baseline = cx.baseline_of(label, m.label);
    m.control_baseline = cx.baseline_of(control, m.control);
    return m;
}

Size LabeledLayout::measure(LayoutOps& cx, const std::vector<RNode>& children, Proposal proposal) const
{
    if (children.size() < 2)
        return { 0, 0 };
    Measured m = measure_row(cx, children[0], children[1], proposal.width);
    if (m.stacked)
        return { *proposal.width, m.label.height + STACKED_GAP + m.control.height };
    double width = m.column + LABEL_GAP + m.control.width;
    if (proposal.width)
        width = larger(width, *proposal.width);
    double height = std::max(m.label.height, m.control.height);
    if (m.aligned())
        height = std::max(height, m.aligned_height());
    return { width, height };
}

void LabeledLayout::place(LayoutOps& cx, const std::vector<RNode>& children, Rect bounds) const
{
    if (children.size() < 2)
        return;
    RNode label = children[0];
    RNode control = children[1];
    Measured m = measure_row(cx, label, control, bounds.width);
    bool fills = cx.flex_of(control).grows_horizontally;
    if (m.stacked) {
        cx.place_child(label, { 0, 0, std::min(m.label.width, bounds.width), m.label.height });
        double width = fills ? bounds.width : std::min(m.control.width, bounds.width);
        cx.place_child(control, { 0, m.label.height + STACKED_GAP, width, m.control.height });
        return;
    }
    double label_y = 0;
    double control_y = 0;
    if (m.aligned()) {
        double offset = std::max((bounds.height - m.aligned_height()) * 0.5, 0.0);
        label_y = m.top() - *m.label_baseline + offset;
        control_y = m.top() - *m.control_baseline + offset;
    } else {
        label_y = std::max((bounds.height - m.label.height) * 0.5, 0.0);
        control_y = std::max((bounds.height - m.control.height) * 0.5, 0.0);
    }
    cx.place_child(label, { std::max(m.column - m.label.width, 0.0), label_y, m.label.width, m.label.height });
    double available = std::max(bounds.width - m.column - LABEL_GAP, 0.0);
    double width = fills ? available : std::min(m.control.width, available);
    cx.place_child(control, { m.column + LABEL_GAP, control_y, width, m.control.height });
}

std::optional<double> LabeledLayout::baseline(LayoutOps& cx, const std::vector<RNode>& children, Size size) const
{
    if (children.size() < 2)
        return std::nullopt;
    Measured m = measure_row(cx, children[0], children[1], size.width);
    if (m.stacked)
        return m.label_baseline;
    if (m.aligned())
        return m.top();
    return std::nullopt;
}

// ---- Naming

namespace {
void set_name(RNode node, std::string name)
{
    zub_spec::A11yProps props;
    props.label = std::move(name);
    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_a11y(node, props); });
}
} // namespace

void name_control(RNode node, TextSource name)
{
    bool labelled = zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) {
        auto existing = tree.node_a11y(node);
        return existing && existing->label.has_value();
    });
    if (labelled)
        return;
    std::string text = name.initial();
    set_name(node, text);
    if (name.is_dynamic()) {
        zub_reactive::bind_seeded(
            std::move(text), [read = name.callback()] { return read(); },
            [node](std::string next) { set_name(node, std::move(next)); });
    }
}

RNode Labeled::build(BuildCx& cx) &&
{
    auto column = zub_reactive::Scope::current().use_context<FormLabelColumn>();
    layout::Flex flex;
    flex.grows_horizontally = true;
    RNode row = cx.layout_only(std::make_shared<const LabeledLayout>(std::move(column)), flex, false);
    BuildCx inner(row);
    TextSource name = m_label;
    zub_core::build::build(leaves::Label(std::move(m_label)), inner);
    RNode control = zub_core::build::build(std::move(m_control), inner);
    name_control(control, std::move(name));
    return row;
}

} // namespace zub_pieces::forms
