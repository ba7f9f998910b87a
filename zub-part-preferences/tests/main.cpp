#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <zub_base/testing/temp_dir.hpp>

int run_test_child(); // background_save_test.cpp

// Every store these tests touch lives in a directory of their own, never in
// the user's configuration: the storage variables point into it before
// anything resolves a folder.
int main(int argc, char** argv)
{
    if (std::getenv("ZUB_PREFS_TEST_CHILD"))
        return run_test_child();
    zub_base::testing::TempDir folder { "zub-prefs-test" };
    const std::string home = folder.path().string();
    ::setenv("ZUB_DATA_DIR", home.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/xdg").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
