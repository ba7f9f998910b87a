// The web view tests' process: its display, bus and private folders around the run.

#include <cstring>

#include <gtest/gtest.h>

#include "environment.hpp"

// fontconfig and the engine keep process-long allocations that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libwebkitgtk-6.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    if (!webkitgtk_test::start_environment())
        return 1; // no display is a failure, never a skip
    int rc = RUN_ALL_TESTS();
    webkitgtk_test::stop_environment();
    return rc;
}
