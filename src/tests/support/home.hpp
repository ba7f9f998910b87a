#pragma once

// Points the storage folders of everything that runs in this process into
// `home`, before anything resolves one, so that nothing writes to the user's.

#include <cstdlib>
#include <string>

namespace test_home {

inline void use_home(const std::string& home)
{
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ZUB_DATA_DIR", (home + "/data").c_str(), 1);
    ::setenv("ZUB_CACHE_DIR", (home + "/cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
}

} // namespace test_home
