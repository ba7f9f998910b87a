#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include <zub/zub.hpp>
#include <zub_base/log.hpp>
#include <zub_base/testing/fresh_thread.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_spec/props.hpp>
#include <zub_spec/testing/mock_platform.hpp>
#include <zub_spec/testing/mock_toolkit.hpp>

namespace {

using zub_base::testing::ScopedEnv;

std::size_t count_lines(const std::vector<std::string>& lines, std::string_view text)
{
    std::size_t n = 0;
    for (const auto& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

std::string app_title() { return "Localized Title"; }

TEST(Facade, EnvAnswersOnlyUnicode)
{
    ScopedEnv good("ZUB_FACADE_TEST", "välue");
    EXPECT_EQ(zub::env("ZUB_FACADE_TEST"), "välue");
    ScopedEnv bad("ZUB_FACADE_TEST", "\xff\xfe");
    EXPECT_EQ(zub::env("ZUB_FACADE_TEST"), std::nullopt);
    ScopedEnv unset("ZUB_FACADE_TEST", nullptr);
    EXPECT_EQ(zub::env("ZUB_FACADE_TEST"), std::nullopt);
}

TEST(Facade, NavigationStateLivesUnderTheNavPrefix)
{
    zub_base::testing::TempDir dir;
    ScopedEnv data("ZUB_DATA_DIR", dir.path().c_str());
    zub::PrefsNavStore store;
    EXPECT_EQ(store.load("main"), std::nullopt);
    store.save("main", "history/today");
    EXPECT_EQ(store.load("main"), "history/today");
}

TEST(Facade, LaunchEvaluatesTheTitleAndStartsTheAutomationServer)
{
    zub_base::testing::on_fresh_thread([] {
        // Port 0: the system picks a free one, which the server logs.
        ScopedEnv port("ZUBSCRIPT_PORT", "0");
        ScopedEnv token("ZUBSCRIPT_TOKEN", "secret");
        std::mutex mutex;
        std::vector<std::string> lines;
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
            std::lock_guard lock(mutex);
            lines.emplace_back(r.message);
        });
        zub_core::lifecycle::detail::reset_exited_for_tests();
        zub_spec::testing::MockPlatform platform;
        zub_spec::WindowOptions options;
        options.title_provider = &app_title;
        zub::launch({ std::make_unique<zub_spec::testing::MockToolkit>(), &platform, "mock", "mock" }, options, [] {
            return zub_core::build::AnyPiece(zub_core::build::PieceFn([](zub_core::build::BuildCx& cx) {
                return cx.leaf("zub.label", zub_spec::props::LabelProps { .text = "hi" }, {});
            }));
        });
        EXPECT_EQ(zub_core::windows::launch_options()->title, "Localized Title");
        EXPECT_EQ(zub_core::windows::launch_options()->name, "Localized Title");
        EXPECT_EQ(zub::modifiers(), zub_spec::Modifiers {});
        bool listening = false;
        for (int i = 0; i < 100 && !listening; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::lock_guard lock(mutex);
            listening = count_lines(lines, "zub-script: listening on 127.0.0.1:") == 1;
        }
        EXPECT_TRUE(listening);
        zub_core::tree::uninstall_tree();
    });
}

TEST(Facade, OneVariableAloneStartsNothingAndSaysNothing)
{
    zub_base::testing::on_fresh_thread([] {
        ScopedEnv port("ZUBSCRIPT_PORT", "4567");
        ScopedEnv token("ZUBSCRIPT_TOKEN", nullptr);
        std::vector<std::string> lines;
        zub_base::log::Observer observer([&](const zub_base::log::Record& r) { lines.emplace_back(r.message); });
        zub_core::lifecycle::detail::reset_exited_for_tests();
        zub_spec::testing::MockPlatform platform;
        zub::launch({ std::make_unique<zub_spec::testing::MockToolkit>(), &platform, "mock", "mock" }, {},
                    [] { return zub_core::build::AnyPiece(std::optional<zub_core::build::PieceFn> {}); });
        EXPECT_EQ(count_lines(lines, "ZUBSCRIPT"), 0u);
        zub_core::tree::uninstall_tree();
    });
}

// The launch keeps navigation state in the preferences unless the application
// installed a store of its own.
TEST(Facade, LaunchInstallsThePreferencesNavigationStore)
{
    zub_base::testing::on_fresh_thread([] {
        zub_base::testing::TempDir dir;
        ScopedEnv data("ZUB_DATA_DIR", dir.path().c_str());
        zub_core::lifecycle::detail::reset_exited_for_tests();
        zub_spec::testing::MockPlatform platform;
        EXPECT_FALSE(zub_core::nav::has_nav_store());
        zub::launch({ std::make_unique<zub_spec::testing::MockToolkit>(), &platform, "mock", "mock" }, {},
                    [] { return zub_core::build::AnyPiece(std::optional<zub_core::build::PieceFn> {}); });
        ASSERT_TRUE(zub_core::nav::has_nav_store());
        zub_core::nav::nav_store_save("sidebar", "library/bookmarks");
        EXPECT_EQ(zub::PrefsNavStore {}.load("sidebar"), "library/bookmarks");
        EXPECT_EQ(zub_core::nav::nav_store_load("sidebar"), "library/bookmarks");
        zub_core::tree::uninstall_tree();
    });
}

} // namespace
