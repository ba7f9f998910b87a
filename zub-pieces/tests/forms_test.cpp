// Forms, their sections and cards, labelled rows lining up in one column,
// and controls named after their labels.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zub_core/layout/engine.hpp>
#include <zub_pieces/forms/forms.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/toggle.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::forms;
namespace props = zub_spec::props;
using zub_geometry::Rect;
using zub_geometry::Size;
using zub_spec::Proposal;

namespace {

// Child access over made-up children: each measures through its own
// function and reports a fixed baseline (or none); placements are recorded.
class FakeOps final : public LayoutOps {
public:
    struct Child {
        std::function<Size(Proposal)> measure;
        std::optional<double> baseline;
        bool fills = false;
    };

    RNode add(Child child)
    {
        RNode node { static_cast<std::uint32_t>(m_children.size()), 1 };
        m_children.push_back(std::move(child));
        nodes.push_back(node);
        return node;
    }
    static Child fixed(Size size, std::optional<double> baseline = std::nullopt)
    {
        return { [size](Proposal) { return size; }, baseline };
    }

    Size measure_child(RNode child, Proposal proposal) override
    {
        proposals[child.index].push_back(proposal);
        return m_children[child.index].measure(proposal);
    }
    void place_child(RNode child, Rect rect) override { placed[child.index] = rect; }
    void place_child_native(RNode child, Rect rect) override { placed[child.index] = rect; }
    zub_core::layout::Flex flex_of(RNode child) override
    {
        zub_core::layout::Flex flex;
        flex.grows_horizontally = m_children[child.index].fills;
        return flex;
    }
    std::vector<RNode> children_of(RNode) override { return {}; }
    Size measure_leaf(Proposal) override { return {}; }
    std::optional<double> baseline_of(RNode child, Size) override { return m_children[child.index].baseline; }
    void set_scroll_content(Size) override {}
    double scroll_bar_inset(bool) override { return 0; }

    std::vector<RNode> nodes;
    std::map<std::uint32_t, std::vector<Proposal>> proposals;
    std::map<std::uint32_t, Rect> placed;

private:
    std::vector<Child> m_children;
};

class Forms : public PiecesTest {
protected:
    void SetUp() override
    {
        PiecesTest::SetUp();
        // Labels measure as their "W×H" text says; every other leaf is 50 × 20.
        kit->set_measure([](const MockView& view, Proposal) {
            double w = 0, h = 0;
            if (const auto* label = view.props_as<props::LabelProps>()) {
                std::sscanf(label->text.c_str(), "%lfx%lf", &w, &h);
                return Size { w, h };
            }
            return Size { 50, 20 };
        });
    }
    Rect frame(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_frame(node).value_or(Rect {}); });
    }
    void layout()
    {
        settle();
        zub_core::tree::with_tree([](TreeOps& t) { t.layout_if_needed(); });
    }
    Size measure(RNode node, Proposal proposal)
    {
        return zub_core::tree::with_tree(
            [&](TreeOps& t) { return zub_core::layout::measure_node(static_cast<Tree&>(t), node, proposal); });
    }
    std::optional<zub_spec::A11yProps> a11y(RNode node)
    {
        return zub_core::tree::with_tree([&](TreeOps& t) { return t.node_a11y(node); });
    }
    zub_reactive::Signal<bool> flag() { return scope.enter([] { return zub_reactive::Signal<bool>::create(false); }); }
};

} // namespace

TEST_F(Forms, LabelsOfEightyAndHundredTwentyPointsPutBothControlsAtOneColumn)
{
    RNode f = build(form(form_section(labeled("80x20", zub_pieces::leaves::toggle(flag())),
                                      labeled("120x20", zub_pieces::leaves::toggle(flag())))));
    layout();
    // form column → card → padded column → rows.
    std::vector<RNode> sections = children(f);
    ASSERT_EQ(sections.size(), 1u);
    RNode card = sections[0];
    ASSERT_EQ(children(card).size(), 1u);
    RNode padded = children(card)[0];
    std::vector<RNode> rows = children(children(padded).at(0));
    ASSERT_EQ(rows.size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<RNode> parts = children(rows[i]);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(frame(parts[1]).x, 132.0) << "120 + 12, whichever row measured first";
    }
    EXPECT_EQ(frame(children(rows[0])[0]).x, 40.0) << "the shorter label is right-aligned in the column";
    EXPECT_EQ(frame(children(rows[1])[0]).x, 0.0);
    EXPECT_EQ(frame(rows[0]).width, frame(rows[1]).width) << "rows fill the card's width";
    EXPECT_EQ(frame(card).width, 800.0);
}

TEST_F(Forms, ALabelledRowStacksOnlyWhenTheControlIsHalfAPointTooWide)
{
    struct Case {
        double control_width;
        bool stacked;
        const char* why;
    };
    const std::vector<Case> cases = {
        { 88.4, false, "within the tolerance of the 88 offered" },
        { 88.5, false, "exactly at the tolerance" },
        { 89.0, true, "89 > 88 + 0.5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeOps ops;
        RNode label = ops.add(FakeOps::fixed({ 100, 20 }));
        RNode control = ops.add(FakeOps::fixed({ c.control_width, 30 }));
        LabeledLayout row;
        Size size = row.measure(ops, ops.nodes, { 200.0, std::nullopt });
        EXPECT_EQ(ops.proposals[control.index].front(), (Proposal { 88.0, std::nullopt }));
        row.place(ops, ops.nodes, { 0, 0, size.width, size.height });
        if (c.stacked) {
            EXPECT_EQ(size, (Size { 200, 20 + 6 + 30 }));
            EXPECT_EQ(ops.proposals[control.index].back(), (Proposal { 200.0, std::nullopt })) << "measured again at the full width";
            EXPECT_EQ(ops.placed[label.index], (Rect { 0, 0, 100, 20 }));
            EXPECT_EQ(ops.placed[control.index], (Rect { 0, 26, c.control_width, 30 }));
        } else {
            EXPECT_EQ(size, (Size { 112 + c.control_width, 30 })) << "the row is as wide as label, gap and control";
            EXPECT_EQ(ops.placed[label.index], (Rect { 0, 5, 100, 20 })) << "centred on its own without baselines";
            EXPECT_EQ(ops.placed[control.index], (Rect { 112, 0, c.control_width, 30 }));
        }
    }
}

TEST_F(Forms, LabelledRowsAlignOnBaselinesAndFillWhenAsked)
{
    FakeOps ops;
    RNode label = ops.add(FakeOps::fixed({ 60, 16 }, 12.0));
    FakeOps::Child wide = FakeOps::fixed({ 40, 24 }, 17.0);
    wide.fills = true;
    RNode control = ops.add(wide);
    FormLabelColumn column;
    column.widen(90);
    LabeledLayout row(column);
    Size size = row.measure(ops, ops.nodes, { 300.0, std::nullopt });
    // Aligned: top 17, below max(16 − 12, 24 − 17) = 7.
    EXPECT_EQ(size, (Size { 300, 24 }));
    EXPECT_EQ(column.width(), 90.0) << "a narrower label leaves the column alone";
    row.place(ops, ops.nodes, { 0, 0, 300, 40 });
    // offset (40 − 24) / 2 = 8; label y 17 − 12 + 8, control y 0 + 8.
    EXPECT_EQ(ops.placed[label.index], (Rect { 30, 13, 60, 16 }));
    EXPECT_EQ(ops.placed[control.index], (Rect { 102, 8, 198, 24 })) << "a filling control takes what is left";
    EXPECT_EQ(row.baseline(ops, ops.nodes, { 300, 40 }), 17.0);

    FakeOps unproposed;
    unproposed.add(FakeOps::fixed({ 60, 16 }));
    unproposed.add(FakeOps::fixed({ 40, 24 }));
    EXPECT_EQ(LabeledLayout().measure(unproposed, unproposed.nodes, {}), (Size { 112, 24 }));
    EXPECT_EQ(LabeledLayout().baseline(unproposed, unproposed.nodes, { 112, 24 }), std::nullopt);

    FakeOps lone;
    lone.add(FakeOps::fixed({ 60, 16 }));
    EXPECT_EQ(LabeledLayout().measure(lone, lone.nodes, { 300.0, std::nullopt }), (Size { 0, 0 }));
    LabeledLayout().place(lone, lone.nodes, { 0, 0, 300, 20 });
    EXPECT_TRUE(lone.placed.empty()) << "one child is not a row";
}

TEST_F(Forms, TheLabelColumnKeepsTheWidestLabelEverMeasured)
{
    FormLabelColumn column;
    FormLabelColumn shared = column;
    EXPECT_EQ(column.width(), 0.0);
    EXPECT_EQ(shared.widen(120), 120.0);
    EXPECT_EQ(column.widen(80), 120.0) << "copies share one cell, which never shrinks";
    EXPECT_EQ(column.width(), 120.0);
}

TEST_F(Forms, TheSectionCardIsAsWideAsOfferedAndAsHighAsItsRows)
{
    FakeOps ops;
    ops.add(FakeOps::fixed({ 250, 48 }));
    SectionCardLayout card;
    EXPECT_EQ(card.measure(ops, ops.nodes, { 300.0, std::nullopt }), (Size { 300, 48 }));
    EXPECT_EQ(card.measure(ops, ops.nodes, {}), (Size { 250, 48 }));
    card.place(ops, ops.nodes, { 0, 0, 320, 60 });
    EXPECT_EQ(ops.placed[0], (Rect { 0, 0, 320, 48 }));

    FakeOps empty;
    EXPECT_EQ(card.measure(empty, empty.nodes, { 300.0, std::nullopt }), (Size { 300, 0 }));
    EXPECT_EQ(card.measure(empty, empty.nodes, {}), (Size { 0, 0 }));
    EXPECT_EQ(card.measure(empty, empty.nodes, { -5.0, std::nullopt }), (Size { 0, 0 }));

    // Built: an empty section is its padding high across the width it is given.
    RNode bare = build(form_section(std::vector<zub_core::build::AnyPiece> {}));
    EXPECT_EQ(measure(bare, { 300.0, std::nullopt }), (Size { 300, 28 }));
    RNode filled = build(form_section(zub_pieces::leaves::label("222x20")));
    EXPECT_EQ(measure(filled, {}), (Size { 250, 48 }));
}

TEST_F(Forms, ASectionWithoutTitleOrFooterIsItsCard)
{
    RNode card = build(form_section(zub_pieces::leaves::label("40x10")));
    EXPECT_EQ(kind(card), "zub.container");
    props::ContainerProps expected;
    expected.corner_radius = 10.0;
    expected.clip = true;
    expected.surface_style = 0;
    EXPECT_EQ(props_of<props::ContainerProps>(card), expected);
    EXPECT_TRUE(zub_core::tree::with_tree([&](TreeOps& t) { return static_cast<Tree&>(t).node(card)->flex.grows_horizontally; }));
    std::size_t containers = 0;
    for (const auto& handle : kit->views())
        containers += MockToolkit::view(handle).kind == "zub.container" && MockToolkit::view(handle).props_as<props::ContainerProps>()->surface_style == 0;
    EXPECT_EQ(containers, 1u);
}

TEST_F(Forms, TitleAndFooterSitAboveAndBelowTheCard)
{
    auto footer = scope.enter([] { return zub_reactive::Signal<std::string>::create("300x12"); });
    RNode section = build(form_section(zub_pieces::leaves::label("40x10")).title("100x12").footer(footer));
    layout();
    std::vector<RNode> parts = children(section);
    ASSERT_EQ(parts.size(), 3u);
    const auto& title = props_of<props::LabelProps>(parts[0]);
    EXPECT_EQ(title.font.kind, (zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Footnote }));
    EXPECT_FALSE(title.secondary);
    EXPECT_EQ(title.max_lines, std::optional<std::uint32_t>(0));
    EXPECT_EQ(frame(parts[0]).x, 0.0) << "the title is not inset";
    EXPECT_EQ(props_of<props::ContainerProps>(parts[1]).surface_style, 0);
    EXPECT_EQ(frame(parts[1]).y, 12.0 + 6.0);
    EXPECT_EQ(frame(parts[2]).y, frame(parts[1]).y + frame(parts[1]).height + 6.0);
    RNode footer_label = children(parts[2]).at(0);
    const auto& foot = props_of<props::LabelProps>(footer_label);
    EXPECT_TRUE(foot.secondary);
    EXPECT_EQ(foot.font.kind, (zub_spec::TextFontKind { zub_spec::TextFontKind::Style::Footnote }));
    EXPECT_EQ(frame(footer_label).x, 12.0) << "inset 12 on the left";

    footer.set("200x12");
    settle();
    ASSERT_FALSE(patches<props::LabelPatch>(footer_label).empty()) << "a dynamic footer stays current";
    EXPECT_EQ(patches<props::LabelPatch>(footer_label).back(), (props::LabelPatch { props::LabelPatch::Text { "200x12" } }));

    RNode footer_only = build(form_section(zub_pieces::leaves::label("40x10")).footer("90x12"));
    std::vector<RNode> below = children(footer_only);
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(props_of<props::ContainerProps>(below[0]).surface_style, 0) << "the card comes first";
}

TEST_F(Forms, AControlIsNamedAfterItsLabelUnlessItHasALabelOfItsOwn)
{
    auto name = scope.enter([] { return zub_reactive::Signal<std::string>::create("Volume"); });
    struct Case {
        std::optional<zub_spec::A11yProps> before;
        std::optional<std::string> expected;
        const char* why;
    };
    zub_spec::A11yProps labelled;
    labelled.label = "Own";
    zub_spec::A11yProps hinted;
    hinted.hint = "Turns it up";
    const std::vector<Case> cases = {
        { std::nullopt, "Volume", "no description yet" },
        { labelled, "Own", "an explicit label wins" },
        { hinted, "Volume", "a description without a label gets one" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RNode node = build(zub_pieces::leaves::toggle(flag()));
        if (c.before)
            zub_core::tree::with_tree([&](TreeOps& t) { t.set_a11y(node, *c.before); });
        scope.enter([&] { name_control(node, zub_pieces::sources::into_text(name)); });
        auto now = a11y(node);
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->label, c.expected);
    }
    RNode followed = build(zub_pieces::leaves::toggle(flag()));
    scope.enter([&] { name_control(followed, zub_pieces::sources::into_text(name)); });
    name.set("Loudness");
    settle();
    EXPECT_EQ(a11y(followed)->label, std::optional<std::string>("Loudness")) << "a computed name stays current";
}

TEST_F(Forms, ALabelledRowOutsideAFormLinesUpWithNothing)
{
    RNode a = build(labeled("80x20", zub_pieces::leaves::toggle(flag())));
    RNode b = build(labeled("120x20", zub_pieces::leaves::toggle(flag())));
    EXPECT_EQ(measure(a, {}), (Size { 80 + 12 + 50, 20 }));
    EXPECT_EQ(measure(b, {}), (Size { 120 + 12 + 50, 20 }));
    EXPECT_EQ(a11y(children(a).at(1))->label, std::optional<std::string>("80x20")) << "the control is named after its label";
}
