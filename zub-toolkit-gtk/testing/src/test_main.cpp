// The main of the test programs that run on a private X display: starts it
// before GTK and the tests run. A program whose windows need a larger screen
// names it in ZUB_TEST_SCREEN.

#include <gtest/gtest.h>

#include <cstring>

#include <zub_toolkit_gtk/testing/display.hpp>

#ifndef ZUB_TEST_SCREEN
#define ZUB_TEST_SCREEN "1280x1024"
#endif

// GTK's libraries have no frame pointers: the fast unwinder stops inside
// them, and the suppressions of cmake/lsan.supp would have no frame to match.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv)
{
    bool listing = false;
    // Listing tests and the child of a death test need no display.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0
            || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing && !zub_toolkit_gtk::testing::start_display(ZUB_TEST_SCREEN))
        return 1; // no display is a failure, never a skip
    int rc = RUN_ALL_TESTS();
    if (!listing)
        zub_toolkit_gtk::testing::stop_display();
    return rc;
}
