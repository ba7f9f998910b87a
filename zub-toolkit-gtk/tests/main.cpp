// Starts a private X display before GTK and the tests run.

#include <gtest/gtest.h>

#include <cstring>

#include "display.hpp"

// fontconfig keeps its configuration for the life of the process and frees
// none of it at exit; those blocks are the only ones LeakSanitizer reports here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    bool listing = false;
    // Listing tests and the child of a death test need no display.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0
            || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (!listing && !zub_toolkit_gtk::testing::start_display())
        return 1; // no display is a failure, never a skip
    int rc = RUN_ALL_TESTS();
    if (!listing)
        zub_toolkit_gtk::testing::stop_display();
    return rc;
}
