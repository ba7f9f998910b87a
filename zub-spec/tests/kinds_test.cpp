#include <gtest/gtest.h>

#include <zub_spec/kinds.hpp>

using namespace zub_spec;

TEST(Kinds, EveryKeyRoundTripsInDeclarationOrder)
{
    for (std::size_t i = 0; i < BUILTIN_COUNT; ++i) {
        auto kind = static_cast<Builtin>(i);
        EXPECT_EQ(builtin_from_key(kind_key(kind)), kind) << kind_key(kind);
    }
    EXPECT_EQ(kind_key(Builtin::Container), "zub.container");
    EXPECT_EQ(kind_key(Builtin::ListItem), "zub.list_item");
    EXPECT_EQ(kind_key(Builtin::InspectorPane), "zub.inspector_pane");
}

TEST(Kinds, FromKeyIsExact)
{
    EXPECT_EQ(builtin_from_key("zub.list_item"), Builtin::ListItem);
    EXPECT_FALSE(builtin_from_key("zub.list_items"));
    EXPECT_FALSE(builtin_from_key("zub.List_item"));
    EXPECT_FALSE(builtin_from_key(""));
    EXPECT_FALSE(builtin_from_key("zub.layout"));
    EXPECT_FALSE(builtin_from_key("zub.piece.webview"));
}

TEST(Kinds, Baselines)
{
    struct Case {
        const char* key;
        bool baseline;
    } cases[] = {
        { "zub.label", true },  { "zub.button", true },     { "zub.text_field", true },    { "zub.text_area", true },
        { "zub.picker", true }, { "zub.tree", true },       { "zub.list_item", true },     { "zub.image", false },
        { "zub.container", false }, { "zub.list", false },  { "zub.canvas", false },       { "zub.piece.stepper", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(kind_has_baseline(c.key), c.baseline) << c.key;
}
