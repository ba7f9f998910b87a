#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

// Every store these tests touch lives in a directory of their own, never in
// the user's configuration: the storage variables point into it before
// anything resolves a folder.
int main(int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "zub-prefs-test-XXXXXX").string();
    if (!::mkdtemp(home.data()))
        return 2;
    ::setenv("ZUB_DATA_DIR", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return rc;
}
