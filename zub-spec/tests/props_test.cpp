#include <gtest/gtest.h>

#include <zub_spec/props.hpp>

using namespace zub_spec;
using namespace zub_spec::props;
using zub_geometry::Color;

TEST(TextSelection, ClampedBytesAndUtf16)
{
    struct Case {
        TextSelection sel;
        const char* text;
        TextSelection clamped, bytes, utf16;
        const char* why;
    } cases[] = {
        { { 5, 2 }, "abc", { 2, 3 }, { 2, 3 }, { 2, 3 }, "backwards and past the end" },
        { { 0, 2 }, "a\xC3\xA9", { 0, 2 }, { 0, 3 }, { 0, 2 }, "a one-byte then a two-byte letter" },
        { { 1, 2 }, "a\xF0\x9F\x98\x80" "b", { 1, 2 }, { 1, 5 }, { 1, 3 }, "a character above U+FFFF spans 2 units" },
        { { 3, 3 }, "", { 0, 0 }, { 0, 0 }, { 0, 0 }, "empty text" },
        { { 2, 0 }, "\xE2\x82\xAC\xE2\x82\xAC", { 0, 2 }, { 0, 6 }, { 0, 2 }, "three-byte characters" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sel.clamped(c.text), c.clamped) << c.why;
        EXPECT_EQ(c.sel.bytes(c.text), c.bytes) << c.why;
        EXPECT_EQ(c.sel.utf16(c.text), c.utf16) << c.why;
    }
}

TEST(ButtonStyleSpec, OnTintPicksTheContrastingColour)
{
    struct Case {
        Color tint;
        Color want;
        const char* why;
    } cases[] = {
        { Color::rgb(1, 1, 1), Color::black(), "white" },
        { Color::rgb(0, 0, 0), Color::white(), "black" },
        { Color::rgb(0.5, 0.5, 0.5), Color::black(), "mid grey" },
        { Color::rgb(0, 0, 1), Color::white(), "pure blue is dark" },
        { Color::rgb(1, 1, 0), Color::black(), "yellow is light" },
        { Color::rgba(0, 0, 0, 0), Color::white(), "alpha is ignored" },
        { Color::rgb(5, 5, 5), Color::black(), "components clamp to 1" },
        { Color::rgb(-3, -3, -3), Color::white(), "and to 0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonStyleSpec::on_tint(c.tint), c.want) << c.why;

    // Near the crossover, L ≈ 0.179: (L + 0.05)² = 0.0525.
    double crossover = std::sqrt(0.0525) - 0.05;
    auto grey_for = [](double l) {
        double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return Color::rgb(c, c, c);
    };
    EXPECT_EQ(ButtonStyleSpec::on_tint(grey_for(crossover + 1e-6)), Color::black());
    EXPECT_EQ(ButtonStyleSpec::on_tint(grey_for(crossover - 1e-6)), Color::white());
}

TEST(Patches, TolerancesOfSliderAndProgress)
{
    EXPECT_FALSE(SliderPatch::moves(0.5005, 0.5)) << "within 0.001";
    EXPECT_TRUE(SliderPatch::moves(0.502, 0.5));
    EXPECT_FALSE(ProgressPatch::moves(0.50005, 0.5));
    EXPECT_TRUE(ProgressPatch::moves(0.5002, 0.5));
}

TEST(Patches, TextFieldTextReplacesOnlyWhenNeeded)
{
    EXPECT_FALSE(TextFieldPatch::replaces({ "hello", false }, "hello")) << "equal content keeps the caret";
    EXPECT_FALSE(TextFieldPatch::replaces({ "other", true }, "hello")) << "an echo of the field's own report";
    EXPECT_TRUE(TextFieldPatch::replaces({ "other", false }, "hello"));
}

TEST(Patches, ListItemPatchUpdatesTheStoredRecord)
{
    ListItemProps row { "Title", "Sub", "Detail", std::nullopt, std::nullopt, false };
    ListItemPatch { ListItemPatch::Subtitle { "New sub" } }.apply_to(row);
    ListItemPatch { ListItemPatch::Selected { true } }.apply_to(row);
    ListItemPatch { ListItemPatch::Image { Icon::symbol(Symbol::Star) } }.apply_to(row);
    ListItemPatch { ListItemPatch::Tint { Color::rgb(1, 0, 0) } }.apply_to(row);
    EXPECT_EQ(row.title, "Title");
    EXPECT_EQ(row.subtitle, "New sub");
    EXPECT_TRUE(row.selected);
    EXPECT_EQ(row.image, Icon::symbol(Symbol::Star));
    EXPECT_EQ(row.tint, Color::rgb(1, 0, 0));
    ListItemPatch { ListItemPatch::Tint { std::nullopt } }.apply_to(row);
    EXPECT_FALSE(row.tint);
}

TEST(Patches, SearchPatchKeepsAHostedFieldInStep)
{
    SearchProps field { "cats", "Search", { "All", "Titles" }, { "cats", "catalog" }, 0, true, false,
                        SearchPlacement::Node };
    SearchPatch { SearchPatch::Text { "dogs" } }.apply_to(field);
    SearchPatch { SearchPatch::Scope { 1 } }.apply_to(field);
    SearchPatch { SearchPatch::Suggestions { { "dogs" } } }.apply_to(field);
    SearchProps before_focus = field;
    SearchPatch { SearchPatch::Focus {} }.apply_to(field);
    EXPECT_EQ(field, before_focus) << "focus is not part of the description";
    EXPECT_EQ(field, (SearchProps { "dogs", "Search", { "All", "Titles" }, { "dogs" }, 1, true, false,
                                    SearchPlacement::Node }))
        << "titles, placeholder, flags and placement stay as described";
}

TEST(Patches, VariantOrderIsFixed)
{
    EXPECT_EQ((SearchPatch { SearchPatch::Text {} }).value.index(), 1u);
    EXPECT_EQ((SearchPatch { SearchPatch::Suggestions {} }).value.index(), 3u);
    EXPECT_EQ(static_cast<int>(SearchPlacement::Node), 2);
    EXPECT_EQ((ButtonPatch { ButtonPatch::Style {} }).value.index(), 4u);
    EXPECT_EQ((LabelPatch { LabelPatch::Runs {} }).value.index(), 3u);
    EXPECT_EQ((TextFieldPatch { TextFieldPatch::Selection {} }).value.index(), 3u);
    EXPECT_EQ((ProgressPatch { ProgressPatch::Value { 0.5 } }).value.index(), 1u);
    EXPECT_EQ((ListPatch { ListPatch::Select {} }).value.index(), 5u);
    EXPECT_EQ((TreePatch { TreePatch::Reveal { 1 } }).value.index(), 3u);
    EXPECT_EQ((ListItemPatch { ListItemPatch::Detail {} }).value.index(), 2u);
}

TEST(Records, TypesPerKindFollowTheTable)
{
    int props = 0, patches = 0;
    for (std::size_t i = 0; i < BUILTIN_COUNT; ++i) {
        props += props_type(static_cast<Builtin>(i)) != nullptr;
        patches += patch_type(static_cast<Builtin>(i)) != nullptr;
    }
    EXPECT_EQ(props, 23) << "all built-in kinds but ListCell and Inspector";
    EXPECT_EQ(patches, 18);
    EXPECT_EQ(*props_type(Builtin::Label), typeid(LabelProps));
    EXPECT_EQ(*patch_type(Builtin::Label), typeid(LabelPatch));
    EXPECT_EQ(props_type(Builtin::ListCell), nullptr);
    EXPECT_EQ(props_type(Builtin::Inspector), nullptr);
    EXPECT_EQ(*patch_type(Builtin::Inspector), typeid(InspectorPatch));
    EXPECT_EQ(patch_type(Builtin::Divider), nullptr);
    EXPECT_EQ(patch_type(Builtin::Canvas), nullptr);
}

TEST(Records, SplitDefaultsAndClamping)
{
    SplitProps fallback = SplitProps::fallback();
    EXPECT_EQ(fallback.fraction, 0.5);
    EXPECT_EQ(fallback.minimum, 80);
    EXPECT_EQ(fallback.axis, SplitAxis::SideBySide);
    EXPECT_EQ((SplitProps { 1.5, 80, SplitAxis::Stacked }).clamped_fraction(), 1.0);
    EXPECT_EQ((SplitProps { -1, 80, SplitAxis::Stacked }).clamped_fraction(), 0.0);
    EXPECT_EQ((SplitProps { std::nan(""), 80, SplitAxis::Stacked }).clamped_fraction(), 0.5);
}

TEST(Records, ButtonStyleComparesTintOnlyWhenTinted)
{
    EXPECT_EQ((ButtonStyleSpec { ButtonStyleSpec::Kind::Bordered, Color::rgb(1, 0, 0) }),
              (ButtonStyleSpec { ButtonStyleSpec::Kind::Bordered, Color::rgb(0, 1, 0) }));
    EXPECT_NE(ButtonStyleSpec::tinted(Color::rgb(1, 0, 0)), ButtonStyleSpec::tinted(Color::rgb(0, 1, 0)));
}
