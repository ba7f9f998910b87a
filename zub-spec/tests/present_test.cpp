#include <gtest/gtest.h>

#include <zub_spec/present.hpp>

using namespace zub_spec::present;

namespace {
const std::string US(1, UNIT_SEPARATOR);
}

TEST(PresentSpec, JoinedEncodings)
{
    PresentSpec alert { Alert { "Delete?", { { "Delete", ButtonRole::Destructive }, { "Keep", ButtonRole::Normal }, { "Cancel", ButtonRole::Cancel } }, "Cannot be undone", 0 } };
    EXPECT_EQ(alert.roles_joined(), "2,0,1");
    EXPECT_EQ(alert.buttons_joined(), "Delete" + US + "Keep" + US + "Cancel");
    EXPECT_EQ(alert.filters_joined(), "");

    PresentSpec no_buttons { Alert { "Note", {}, std::nullopt, 0 } };
    EXPECT_EQ(no_buttons.roles_joined(), "");
    EXPECT_EQ(no_buttons.buttons_joined(), "");

    PresentSpec prompt { Prompt { "Name", "untitled", "", "Rename", "Cancel", std::nullopt } };
    EXPECT_EQ(prompt.roles_joined(), "0,1");
    EXPECT_EQ(prompt.buttons_joined(), "Rename" + US + "Cancel");

    PresentSpec open { OpenFile { "Choose", { { "Images", { "png", "jpg" } }, { "Text", { "txt" } } }, true } };
    EXPECT_EQ(open.filters_joined(), "Images|png,jpg" + US + "Text|txt");
    EXPECT_EQ(open.roles_joined(), "");
    EXPECT_EQ(open.buttons_joined(), "");

    PresentSpec save { SaveFile { "Save", "a.txt", "", { { "Anything", {} } } } };
    EXPECT_EQ(save.filters_joined(), "Anything|");
    EXPECT_EQ((PresentSpec { OpenFolder { "Where" } }).filters_joined(), "");
}

TEST(PresentResult, Decode)
{
    using R = PresentResult;
    struct Case {
        std::uint32_t code;
        std::uint64_t value;
        std::string text;
        R want;
        const char* why;
    } cases[] = {
        { 1, 2, "ignored", R { R::Button { 2 } }, "button index from the value" },
        { 2, 9, "hello", R { R::Text { "hello" } }, "text, value ignored" },
        { 3, 0, US + US, R { R::Files { {} } }, "only separators" },
        { 3, 0, "a" + US + US + "b", R { R::Files { { "a", "b" } } }, "empty pieces dropped" },
        { 3, 0, "", R { R::Files { {} } }, "no files" },
        { 3, 0, "/x/y", R { R::Files { { "/x/y" } } }, "one path" },
        { 0, 1, "x", R::cancelled(), "code 0" },
        { 4, 1, "x", R::cancelled(), "code 4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::decode(c.code, c.value, c.text), c.want) << c.why;
    EXPECT_NE((R { R::Files { { "a" } } }), (R { R::Files { { "a", "b" } } }));
}

TEST(PresentTempDir, ThreadOverrideWins)
{
    auto system = app_temp_dir();
    EXPECT_FALSE(system.empty());
    set_app_temp_dir_override("/some/where");
    EXPECT_EQ(app_temp_dir(), std::filesystem::path("/some/where"));
    set_app_temp_dir_override(std::nullopt);
    EXPECT_EQ(app_temp_dir(), system);
}
