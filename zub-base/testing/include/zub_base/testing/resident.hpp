#pragma once

// Test support: the process's resident size now and its peak since the last
// reset, from /proc, in bytes.

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace zub_base::testing {

struct Resident {
    static std::size_t field(std::string_view name)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with(name))
                return std::stoull(line.substr(name.size())) * 1024;
        ADD_FAILURE() << name << " is missing from /proc/self/status";
        return 0;
    }
    static void reset_peak()
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        EXPECT_TRUE(clear.flush()) << "the peak resident size cannot be reset";
    }
    static std::size_t now() { return field("VmRSS:"); }
    static std::size_t peak() { return field("VmHWM:"); }
};

} // namespace zub_base::testing
