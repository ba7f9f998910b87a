#pragma once

// Runs a test body on a new thread, which starts with no localization state,
// no caches and its own reactive runtime.

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace zub_localization::testing {

template <class F>
void on_fresh_thread(F&& body)
{
    std::thread thread(std::forward<F>(body));
    thread.join();
}

// Sets or clears an environment variable for the scope of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace zub_localization::testing
