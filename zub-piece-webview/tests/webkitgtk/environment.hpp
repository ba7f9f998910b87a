#pragma once

// What a web view test or benchmark process runs in: its own Xvfb, a
// session bus that starts no services, and private XDG, data, cache and
// home folders under the build tree (the web process's sandbox hides /tmp).

#include <filesystem>

namespace webkitgtk_test {

// False (with a message) when the display or the bus cannot start.
bool start_environment();
void stop_environment();
// Runs the GoogleTest tests inside the environment; a listing needs none.
int run_tests(int argc, char** argv);

// The private folder of this process, removed by stop_environment.
const std::filesystem::path& private_root();

} // namespace webkitgtk_test
