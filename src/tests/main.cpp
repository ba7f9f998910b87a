#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include <zub_base/testing/temp_dir.hpp>

#include <zubapp/store.hpp>

#include "store/open.hpp"
#include "support/home.hpp"

// Every file these tests write lives in a directory of their own, never in
// the user's folders: the storage variables point into it before anything
// resolves a folder, and the library opens there.
int main(int argc, char** argv)
{
    // The child of a death test keeps its parent's directory, which the
    // parent removes; a child that exits mid-test would leave its own behind.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    zub_base::testing::TempDir folder { "zubapp-test" };
    const std::string home = folder.path().string();
    test_home::use_home(home);
    ::unsetenv("VELTO_MEMORY_LIBRARY");
    ::unsetenv("VELTO_FIXTURES");
    ::unsetenv("VELTO_START_URL");
    ::testing::InitGoogleTest(&argc, argv);
    int failed = RUN_ALL_TESTS();
    // As the program does at its end: the library's open and writes finish
    // before its folder goes and before the statics they read are destroyed.
    if (zubapp::store::detail::worker_started())
        static_cast<void>(zubapp::store::detail::close_cleanly(zubapp::store::worker()).wait());
    return failed;
}
