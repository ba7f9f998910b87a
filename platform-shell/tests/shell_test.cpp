// The platform shell: the hosting shim's clear failure, the asset names,
// and the browser run from its entry on a display of its own.

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <platform_shell/assets.hpp>
#include <platform_shell/shell.h>
#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_part_http/test_server.hpp>
#include <zub_part_preferences/preferences.hpp>
#include <zub_process/storage.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace {

using namespace std::chrono_literals;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        std::lock_guard lock(mutex);
        lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    } };
    bool has(std::string_view prefix)
    {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(prefix) != std::string::npos; });
    }
};

TEST(HostingShim, AnswersNoViewAndSaysWhy)
{
    Lines log;
    EXPECT_EQ(zub_swiftui_make("a.b", nullptr, "key"), nullptr);
    EXPECT_TRUE(log.has("zub-piece-swiftui: hosted views are not available on this platform; no provider ZubView_a_b for \"a.b\""));
    EXPECT_EQ(zub_swiftui_make("a.b", "{}", "key"), nullptr) << "nothing is kept under the key";
    int not_made = 0;
    zub_swiftui_update(&not_made, "{}");
    EXPECT_EQ(not_made, 0);
}

TEST(Assets, NamesCompareByNameAndBundle)
{
    platform_shell::Bundle app { "/app" };
    platform_shell::Bundle other { "/app" };
    platform_shell::ColorResource accent { "Accent", &app };
    EXPECT_EQ(accent, (platform_shell::ColorResource { "Accent", &app }));
    EXPECT_FALSE(accent == (platform_shell::ColorResource { "Accent", &other })) << "bundles compare by identity";
    EXPECT_EQ(hash_value(accent), hash_value(platform_shell::ColorResource { "Accent", &app }));
    auto c = platform_shell::color(accent);
    ASSERT_FALSE(c.is_ok());
    EXPECT_EQ(c.error(), "the asset catalog is not available on this platform: Accent");
    EXPECT_FALSE(platform_shell::image(platform_shell::ImageResource { "Logo", &app }).is_ok());
}

TEST(Browser, RunsFromItsEntrySavesItsSessionAndExitsCleanly)
{
    // No list downloads from a test.
    ASSERT_TRUE(zub_part_preferences::set("velto.blocking.level", "off"));
    // A page that loads: after a failed first load the tab reports
    // "about:blank", and whether the session was saved before that raced the quit.
    auto server = zub_part_http::testing::Server::start();
    ASSERT_TRUE(server.is_ok()) << server.error();
    std::string address = server.value().url("");
    zub_base::testing::ScopedEnv start("VELTO_START_URL", address.c_str());
    Lines log;
    std::thread quitter([&log] {
        // The window's Browser registers for memory warnings, which this backend answers with a warning.
        for (int i = 0; i < 400 && !log.has("DidReceiveMemoryWarning"); ++i)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(500ms);
        zub_reactive::on_main([] { zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { tree.quit_app(); }); });
    });
    zub_main();
    quitter.join();
    zub_core::tree::uninstall_tree();
    EXPECT_TRUE(log.has("Clean exit for Velto v2.0.0 (release) after"));
    // In a file of its own, beside the profile's other data.
    auto dir = zub_process::storage::data_dir();
    ASSERT_TRUE(dir.has_value());
    auto session = zub_base::testing::read_text(*dir / "session.json");
    ASSERT_TRUE(session.has_value()) << "the session is saved";
    EXPECT_NE(session->find("velto.session"), std::string::npos) << *session;
    EXPECT_NE(session->find(address), std::string::npos) << *session;
}

} // namespace
