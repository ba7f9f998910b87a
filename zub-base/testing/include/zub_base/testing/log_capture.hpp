#pragma once

// Test support: the lines logged while a capture lives, as "target: message",
// from any thread.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/log.hpp>

namespace zub_base::testing {

class LogCapture {
public:
    LogCapture()
        : m_observer([this](const zub_base::log::Record& r) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(std::string(r.target) + ": " + std::string(r.message));
        })
    {
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(std::string_view text)
    {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    zub_base::log::Observer m_observer;
};

} // namespace zub_base::testing
