// The web view tests' process: its display, bus and private folders around the run.


#include <gtest/gtest.h>

#include "environment.hpp"

// fontconfig and the engine keep process-long allocations that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libwebkitgtk-6.0.so\nleak:libjavascriptcoregtk-6.0.so\n";
}

int main(int argc, char** argv)
{
    return webkitgtk_test::run_tests(argc, argv);
}
