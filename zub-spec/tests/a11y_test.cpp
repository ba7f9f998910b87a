#include <gtest/gtest.h>

#include <zub_spec/a11y.hpp>

using namespace zub_spec;

TEST(Role, ForKindAndResolved)
{
    struct Case {
        const char* kind;
        Role::Kind role;
    } cases[] = {
        { "zub.button", Role::Kind::Button },      { "zub.toggle", Role::Kind::Toggle },  { "zub.slider", Role::Kind::Slider },
        { "zub.text_field", Role::Kind::TextInput }, { "zub.image", Role::Kind::Image }, { "zub.progress", Role::Kind::Meter },
        { "zub.tree", Role::Kind::Tree },          { "zub.label", Role::Kind::None },     { "zub.text_area", Role::Kind::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Role::for_kind(c.kind), Role::of(c.role)) << c.kind;

    A11yProps props;
    EXPECT_EQ(props.resolved_role("zub.label"), Role::none());
    props.role = Role::heading(2);
    EXPECT_EQ(props.resolved_role("zub.label"), Role::heading(2));
    EXPECT_EQ(props.resolved_role("zub.button"), Role::heading(2));
}

TEST(Role, DebugTexts)
{
    EXPECT_EQ(debug_text(Role::none()), "None");
    EXPECT_EQ(debug_text(Role::heading(2)), "Heading(2)");
    EXPECT_EQ(debug_text(Role::of(Role::Kind::TabList)), "TabList");
    EXPECT_NE(Role::heading(1), Role::heading(2));
}

TEST(A11yProps, MergeAddsToTheDescription)
{
    A11yProps base;
    base.label = "Save";
    base.hidden = true;
    base.role = Role::of(Role::Kind::Button);
    base.selected = true;

    A11yProps absent; // every field left out: nothing changes
    A11yProps merged = base;
    merged.merge(absent);
    EXPECT_EQ(merged, base);

    A11yProps empty_label;
    empty_label.label = "";
    empty_label.hint = "Saves the file";
    empty_label.flag = true;
    empty_label.selected = false;
    merged.merge(empty_label);
    EXPECT_EQ(merged.label, ""); // a present empty text replaces
    EXPECT_EQ(merged.hint, "Saves the file");
    EXPECT_TRUE(merged.hidden); // false in the other record does not clear it
    EXPECT_TRUE(merged.flag);
    EXPECT_EQ(merged.selected, false);
    EXPECT_EQ(merged.role, Role::of(Role::Kind::Button)); // None does not replace

    A11yProps role;
    role.role = Role::of(Role::Kind::Tab);
    merged.merge(role);
    EXPECT_EQ(merged.role, Role::of(Role::Kind::Tab));
}

TEST(WindowState, DebugTexts)
{
    EXPECT_EQ(debug_text(WindowState::Normal), "Normal");
    EXPECT_EQ(debug_text(WindowState::Fullscreen), "Fullscreen");
    EXPECT_EQ(static_cast<int>(WindowState::Maximized), 2);
}
