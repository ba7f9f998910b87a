#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <zub_part_preferences/file_store.hpp>
#include <zub_part_preferences/preferences.hpp>

#include <zub_base/testing/temp_dir.hpp>

using zub_base::testing::read_text;
using zub_base::testing::TempDir;
using zub_base::testing::write_text;

namespace prefs = zub_part_preferences;

TEST(UntypedPreferences, UseTheConfigurationDirectoryOfTheTestHome)
{
    const auto& path = prefs::FileStore::native().path();
    ASSERT_TRUE(path);
    // main() points ZUB_DATA_DIR at a private directory; the store must live inside it.
    std::string home = std::getenv("ZUB_DATA_DIR");
    EXPECT_EQ(*path, std::filesystem::path(home) / "config" / "preferences.json");
}

TEST(UntypedPreferences, SetGetContainsRemove)
{
    EXPECT_FALSE(prefs::contains("velto.downloads"));
    EXPECT_EQ(prefs::get("velto.downloads"), std::nullopt);

    ASSERT_TRUE(prefs::set("velto.downloads", "[1,2,3]"));
    EXPECT_TRUE(prefs::contains("velto.downloads"));
    EXPECT_EQ(prefs::get("velto.downloads"), "[1,2,3]");
    // Durable at once: a fresh reader of the same file sees it.
    EXPECT_EQ(prefs::FileStore(*prefs::FileStore::native().path()).get("velto.downloads"), "[1,2,3]");

    EXPECT_TRUE(prefs::remove("velto.downloads"));
    EXPECT_FALSE(prefs::remove("velto.downloads"));
    EXPECT_FALSE(prefs::contains("velto.downloads"));
    EXPECT_EQ(prefs::FileStore(*prefs::FileStore::native().path()).get("velto.downloads"), std::nullopt);

    EXPECT_FALSE(prefs::set("bad", "\xFF"));
    EXPECT_FALSE(prefs::contains("bad"));
}
