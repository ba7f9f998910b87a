// Buttons: their record, what their computed title, icon, tint, enabled and
// selected states send, and when a press runs the action.

#include <zub_pieces/testing/pieces_fixture.hpp>

#include <zub_pieces/leaves/button.hpp>
#include <zub_reactive/signal.hpp>

using namespace pieces_support;
using namespace zub_pieces::leaves;
namespace props = zub_spec::props;
using zub_geometry::Color;
using zub_spec::Icon;
using zub_spec::Symbol;
using Kind = props::ButtonStyleSpec::Kind;

namespace {
using Buttons = PiecesTest;
}

TEST_F(Buttons, ANewButtonIsStandardEnabledAndUnselectedWithNothingBound)
{
    RNode node = build(button("OK"));
    settle();
    EXPECT_EQ(kind(node), "zub.button");
    props::ButtonProps expected;
    expected.title = "OK";
    EXPECT_EQ(props_of<props::ButtonProps>(node), expected);
    EXPECT_EQ(handler_count(node), 0u) << "no action, no handler";
    EXPECT_TRUE(view(node).patches.empty());

    RNode fixed = build(button("Add").icon(Symbol::Add).icon_only());
    settle();
    EXPECT_EQ(props_of<props::ButtonProps>(fixed).image, Icon::symbol(Symbol::Add));
    EXPECT_EQ(props_of<props::ButtonProps>(fixed).placement, props::ImagePlacement::ImageOnly);
    EXPECT_TRUE(view(fixed).patches.empty()) << "a fixed title and icon send nothing after creation";
}

TEST_F(Buttons, AComputedTitleSendsATitleAloneOrTheWholeContent)
{
    auto title = scope.enter([] { return zub_reactive::Signal<std::string>::create("One"); });
    RNode plain = build(button(title));
    RNode pictured = build(button(title).image("star"));
    settle();
    title.set("Two");
    settle();
    EXPECT_EQ(patches<props::ButtonPatch>(plain), std::vector { props::ButtonPatch { props::ButtonPatch::Title { "Two" } } });
    props::ButtonContent content { "Two", Icon::named("star"), props::ImagePlacement::Leading };
    EXPECT_EQ(patches<props::ButtonPatch>(pictured), std::vector { props::ButtonPatch { props::ButtonPatch::Content { content } } });
}

TEST_F(Buttons, AComputedIconSendsContentOnlyWhenItChanges)
{
    auto symbol = scope.enter([] { return zub_reactive::Signal<Symbol>::create(Symbol::Add); });
    RNode node = build(button("Go").icon([symbol] { return symbol.get(); }));
    settle();
    EXPECT_EQ(props_of<props::ButtonProps>(node).image, Icon::symbol(Symbol::Add));
    symbol.set(Symbol::Add);
    settle();
    EXPECT_TRUE(view(node).patches.empty()) << "the same symbol again";
    symbol.set(Symbol::Remove);
    settle();
    auto sent = patches<props::ButtonPatch>(node);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<props::ButtonPatch::Content>(sent[0].value).content.image, Icon::symbol(Symbol::Remove));

    auto shown = scope.enter([] { return zub_reactive::Signal<bool>::create(true); });
    RNode optional = build(button("Maybe").icon([shown]() -> std::optional<Icon> {
        return shown.get() ? std::optional(Icon::symbol(Symbol::Edit)) : std::nullopt;
    }));
    shown.set(false);
    settle();
    auto removed = patches<props::ButtonPatch>(optional);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_FALSE(std::get<props::ButtonPatch::Content>(removed[0].value).content.image.has_value());
}

TEST_F(Buttons, TintsAndFlags)
{
    RNode fixed = build(button("A").tint(Color::rgb(1, 0, 0)).style({ Kind::Borderless, {} }));
    auto tint = scope.enter([] { return zub_reactive::Signal<Color>::create(Color::rgb(0, 1, 0)); });
    auto selected = scope.enter([] { return zub_reactive::Signal<bool>::create(true); });
    RNode dynamic = build(button("B").tint(tint).selected(selected));
    settle();
    EXPECT_EQ(props_of<props::ButtonProps>(fixed).style, props::ButtonStyleSpec::tinted(Color::rgb(1, 0, 0)))
        << "a tint wins over the style";
    EXPECT_TRUE(view(fixed).patches.empty());
    EXPECT_EQ(props_of<props::ButtonProps>(dynamic).selected, true);
    EXPECT_EQ(patches<props::ButtonPatch>(dynamic),
              (std::vector { props::ButtonPatch { props::ButtonPatch::Selected { true } },
                             props::ButtonPatch { props::ButtonPatch::Style { props::ButtonStyleSpec::tinted(Color::rgb(0, 1, 0)) } } }))
        << "computed flags and colours are sent once more during the build";
    tint.set(Color::rgb(0, 0, 1));
    selected.set(false);
    settle();
    EXPECT_EQ(patches<props::ButtonPatch>(dynamic).size(), 4u);
}

TEST_F(Buttons, APressRunsTheActionOnlyWhileEnabled)
{
    auto enabled = scope.enter([] { return zub_reactive::Signal<bool>::create(false); });
    int presses = 0;
    RNode node = build(button("Run").enabled(enabled).action([&] { ++presses; }));
    settle();
    EXPECT_FALSE(props_of<props::ButtonProps>(node).enabled);
    EXPECT_EQ(patches<props::ButtonPatch>(node), std::vector { props::ButtonPatch { props::ButtonPatch::Enabled { false } } });
    emit(node, zub_spec::events::Pressed {});
    EXPECT_EQ(presses, 0) << "a disabled button ignores a press the toolkit delivers";
    enabled.set(true);
    settle();
    emit(node, zub_spec::events::Pressed {});
    emit(node, zub_spec::events::Tap {});
    EXPECT_EQ(presses, 1);
}

TEST_F(Buttons, CompactKeepsABorderlessButton)
{
    struct Case {
        Kind before;
        Kind after;
    };
    for (Case c : { Case { Kind::Automatic, Kind::Compact }, Case { Kind::Prominent, Kind::Compact },
                    Case { Kind::Bordered, Kind::Compact }, Case { Kind::Borderless, Kind::Borderless } }) {
        RNode node = build(button("x").style({ c.before, {} }).compact());
        EXPECT_EQ(props_of<props::ButtonProps>(node).style.kind, c.after) << static_cast<int>(c.before);
    }
}
