// Element identifiers on the inner node, accessibility descriptions and
// their bindings, and native tweaks.

#include "modifier_support.hpp"

#include <zub_pieces/decorators/decorated.hpp>
#include <zub_reactive/signal.hpp>

using namespace modifier_support;
using namespace zub_pieces::decorators;
using zub_core::element_id::Declaration;
using zub_core::element_id::ElementId;
using zub_spec::A11yProps;

namespace {

constexpr Declaration TILE { "tile", "zub-pieces", "0", "", 0, zub_core::element_id::KEYED };
constexpr Declaration PLAIN { "plain", "zub-pieces", "0", "", 0, zub_core::element_id::STATIC };

class IdentityOps : public ModifierFixture {
protected:
    std::optional<std::string> id_of(RNode node)
    {
        return with([&](Tree& t) { return t.node_id(node); });
    }
    A11yProps a11y_of(RNode node)
    {
        return with([&](Tree& t) { return t.node_a11y(node).value_or(A11yProps {}); });
    }
    // Every description handed to the node's view, in order.
    std::size_t a11y_calls(RNode node)
    {
        std::size_t n = 0;
        for (const auto& call : kit->calls_named("set_a11y"))
            n += call.view == view(node).id;
        return n;
    }
};

TEST_F(IdentityOps, AnIdentifierGoesToTheInnerNodeBeforeAnyWrapperFinishes)
{
    RNode seen_by_pad_child = RNode::null();
    RNode outer = build(Tile().padding(2.0).id(ElementId::of(PLAIN)).background(zub_geometry::Color::white()));
    RNode label = children(children(outer).at(0)).at(0);
    (void)seen_by_pad_child;
    EXPECT_EQ(id_of(label), "plain");
    EXPECT_EQ(id_of(outer), std::nullopt);
    // Only an identifier: no wrap operation, so nothing to report.
    RNode alone = build(Tile().id(ElementId::of(PLAIN)));
    EXPECT_EQ(kind(alone), "zub.label");
    EXPECT_EQ(id_of(alone), "plain");
}

TEST_F(IdentityOps, AComputedIdentifierIsSetOnlyWhenItsTextChanges)
{
    auto key = scope.enter([] { return zub_reactive::Signal<std::string>::create("a b"); });
    auto other = scope.enter([] { return zub_reactive::Signal<int>::create(0); });
    RNode n = build(Tile().id_of([key, other] {
        (void)other.get();
        return ElementId::with_key(TILE, key.get());
    }));
    EXPECT_EQ(id_of(n), "tile:a%20b");
    auto sets = [&] { return kit->count("set_a11y"); };
    std::size_t before = sets();
    other.set(1);
    flush();
    EXPECT_EQ(sets(), before);
    key.set("c");
    flush();
    EXPECT_EQ(id_of(n), "tile:c");
}

TEST_F(IdentityOps, A11yGivenRoundALayoutWrapperReachesTheViewBelowIt)
{
    // The padding has no view: the description is the label's, and its view gets it.
    RNode pad = build(Tile().padding(3.0).id(ElementId::of(PLAIN)).a11y([](A11yBuilder b) {
        return std::move(b).label("padded").role(zub_spec::Role::of(zub_spec::Role::Kind::Button));
    }));
    ASSERT_EQ(kind(pad), "zub.layout");
    RNode tile = children(pad).at(0);
    EXPECT_EQ(a11y_of(tile).label, "padded");
    EXPECT_EQ(a11y_of(tile).role, zub_spec::Role::of(zub_spec::Role::Kind::Button));
    EXPECT_EQ(a11y_of(tile).identifier, "plain") << "beside the identifier";
    EXPECT_EQ(view(tile).a11y.label, "padded") << "the toolkit was told";
    EXPECT_GE(a11y_calls(tile), 1u);
    EXPECT_EQ(a11y_of(pad).label, std::nullopt);

    // Two wrappers deep, the same.
    RNode framed
        = build(Tile().padding(3.0).frame(40.0, 20.0).a11y([](A11yBuilder b) { return std::move(b).label("framed"); }));
    RNode below = framed;
    while (!children(below).empty() && kind(below) == "zub.layout")
        below = children(below).at(0);
    EXPECT_EQ(kind(below), "zub.label");
    EXPECT_EQ(view(below).a11y.label, "framed");

    RNode first = build(Tile().a11y([](A11yBuilder b) { return std::move(b).label("inner"); }).padding(3.0));
    EXPECT_EQ(a11y_of(children(first).at(0)).label, "inner");
}

TEST_F(IdentityOps, TwoDescriptionsOfOneNodeMergeWithTheLaterFieldsWinning)
{
    RNode n = build(Tile()
                        .a11y([](A11yBuilder b) {
                            return std::move(b).label("first").help("kept").role(zub_spec::Role::of(
                                zub_spec::Role::Kind::Button));
                        })
                        .a11y([](A11yBuilder b) { return std::move(b).label("second").hidden(); }));
    A11yProps a = a11y_of(n);
    EXPECT_EQ(a.label, "second");
    EXPECT_EQ(a.hint, "kept");
    EXPECT_EQ(a.role, zub_spec::Role::of(zub_spec::Role::Kind::Button));
    EXPECT_TRUE(a.hidden);
}

TEST_F(IdentityOps, DynamicTextsAreSeededAndPatchedOnlyOnChange)
{
    auto label = scope.enter([] { return zub_reactive::Signal<std::string>::create("A"); });
    auto help = scope.enter([] { return zub_reactive::Signal<std::string>::create("H"); });
    auto selected = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    RNode n = build(Tile().a11y([&](A11yBuilder b) {
        return std::move(b).label(label).help(help).value([] { return std::string("V"); }).selected(selected);
    }));
    A11yProps a = a11y_of(n);
    EXPECT_EQ(a.label, "A");
    EXPECT_EQ(a.hint, "H");
    EXPECT_EQ(a.value, "V");
    EXPECT_EQ(a.selected, false);
    const std::size_t built = a11y_calls(n);
    // One call carries the whole initial description; the seeded bindings add none.
    EXPECT_EQ(built, 1u);

    struct Step {
        const char* text;
        std::size_t calls;
    };
    // A to B and back to A: two patches; the same text again: none.
    for (Step step : { Step { "B", 1 }, Step { "A", 1 }, Step { "A", 0 } }) {
        std::size_t before = a11y_calls(n);
        label.set(step.text);
        flush();
        EXPECT_EQ(a11y_calls(n) - before, step.calls) << step.text;
    }
    EXPECT_EQ(a11y_of(n).label, "A");
    selected.set(true);
    flush();
    EXPECT_EQ(a11y_of(n).selected, true);
    EXPECT_EQ(a11y_of(n).hint, "H");
}

TEST_F(IdentityOps, AnEmptyBuilderStillHandsOneEmptyDescription)
{
    RNode n = build(Tile().a11y([](A11yBuilder b) { return b; }));
    EXPECT_EQ(a11y_calls(n), 1u);
    EXPECT_EQ(a11y_of(n), A11yProps {});
    // A fixed selected state is set once.
    RNode s = build(Tile().a11y([](A11yBuilder b) { return std::move(b).selected(true); }));
    EXPECT_EQ(a11y_of(s).selected, true);
}

TEST_F(IdentityOps, ATweakRunsOnTheNodeItWrapsAndMarksItTweaked)
{
    RNode seen = RNode::null();
    RNode pad = build(Tile().padding(1.0).tweak([&](RNode n) {
        seen = n;
        // The tweak runs outside any borrow: it may reach the tree.
        EXPECT_TRUE(with([&](Tree& t) { return t.node_exists(n); }));
    }));
    EXPECT_EQ(seen, pad);
    EXPECT_TRUE(data(pad).tweaked); // also without a native view

    RNode label = build(Tile().tweak([&](RNode n) { seen = n; }).padding(1.0));
    EXPECT_EQ(seen, children(label).at(0));
    EXPECT_TRUE(data(seen).tweaked);
}

} // namespace
