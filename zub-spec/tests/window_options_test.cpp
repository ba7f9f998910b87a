#include <gtest/gtest.h>

#include <zub_spec/window_options.hpp>

using namespace zub_spec;

namespace {
std::string provided_title() { return "Localised"; }
constexpr WindowOptions::Catalog CATALOGS[] = { { "en", "app_title = Velto" }, { "de", "app_title = Velto" } };
} // namespace

TEST(WindowOptions, Defaults)
{
    WindowOptions o;
    EXPECT_EQ(o.title, "Zub");
    EXPECT_EQ(o.width, 480);
    EXPECT_EQ(o.height, 640);
    EXPECT_FALSE(o.min_size || o.max_size || o.key || o.name || o.version || o.frame_name || o.dev_language);
    EXPECT_TRUE(o.catalogs.empty());
    EXPECT_EQ(o.title_provider, nullptr);
    EXPECT_TRUE(o.shadow && o.resizable);
    EXPECT_FALSE(o.hidden || o.fit_height || o.auxiliary);
    EXPECT_EQ(o.backdrop, Backdrop::None);
    EXPECT_EQ(o.chrome, TitleBarStyle::Standard);
    EXPECT_TRUE(std::holds_alternative<WindowTabbing::Normal>(o.tabbing.value));
    EXPECT_TRUE(std::holds_alternative<WindowPosition::Default>(o.position.value));
    EXPECT_EQ(o.tabbing.group(), WindowTabbing::NORMAL_GROUP);
}

TEST(WindowOptions, TitleAndProviderOrder)
{
    WindowOptions with_provider;
    with_provider.title_provider = provided_title;
    WindowOptions titled = std::move(with_provider).with_title("Explicit");
    EXPECT_EQ(titled.title, "Explicit");
    EXPECT_EQ(titled.title_provider, nullptr) << "an explicit title wins";

    WindowOptions both = WindowOptions {}.with_title("First");
    both.title_provider = provided_title;
    EXPECT_EQ(both.title, "First");
    EXPECT_EQ(both.title_provider(), "Localised") << "a provider set later is kept and used at launch";
}

TEST(WindowOptions, BuildersReplace)
{
    WindowOptions o = WindowOptions {}.with_key("a").with_key("b").with_version("2.0.0");
    EXPECT_EQ(o.key, "b");
    EXPECT_EQ(o.version, "2.0.0");

    WindowOptions tabbed = WindowOptions {}
                               .with_tabbing({ WindowTabbing::Group { "docs" } })
                               .with_tabbing({ WindowTabbing::Never {} });
    EXPECT_TRUE(std::holds_alternative<WindowTabbing::Never>(tabbed.tabbing.value));
    EXPECT_FALSE(tabbed.tabbing.group()) << "no identifier left";
    EXPECT_EQ((WindowTabbing { WindowTabbing::Prefer { "docs" } }).group(), "docs");
}

TEST(WindowOptions, CopiesShareStaticCatalogs)
{
    WindowOptions launch;
    launch.dev_language = "en";
    launch.catalogs = CATALOGS;
    launch.width = 1280;
    launch.height = 840;
    launch.min_size = WindowSize { 360, 420 };
    WindowOptions copy = launch;
    EXPECT_EQ(copy, launch);
    EXPECT_EQ(copy.catalogs.data(), CATALOGS);
    copy.key = "settings";
    EXPECT_NE(copy, launch);
    EXPECT_FALSE(launch.key);
}
