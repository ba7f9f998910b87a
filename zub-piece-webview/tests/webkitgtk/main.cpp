// The web view tests' process: its display, bus and private folders around the run.


#include <gtest/gtest.h>

#include <zub_piece_webview/testing/environment.hpp>

int main(int argc, char** argv)
{
    return webkitgtk_test::run_tests(argc, argv);
}
