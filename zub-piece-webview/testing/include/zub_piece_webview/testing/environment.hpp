#pragma once

// What a web view test or benchmark process runs in: its own Xvfb, a
// session bus that starts no services, and private XDG, data, cache and
// home folders under the build tree.

#include <filesystem>
#include <string>

namespace webkitgtk_test {

// False (with a message) when the display or the bus cannot start. The
// screen is the display's size, width "x" height.
bool start_environment(const std::string& screen = "1280x1024");
void stop_environment();
// Runs the GoogleTest tests inside the environment; a listing needs none.
int run_tests(int argc, char** argv, const std::string& screen = "1280x1024");

// The private folder of this process, removed by stop_environment.
const std::filesystem::path& private_root();

} // namespace webkitgtk_test
