#include <zub_spec/testing/mock_platform.hpp>

#include <zub_spec/toolkit.hpp>

namespace zub_spec::testing {

void MockPlatform::run(Toolkit& toolkit, const WindowOptions& options, LaunchHandler on_launch)
{
    Handle main_window = toolkit.open_window(NodeId::none(), options, false);
    m_launched = true;
    if (on_launch)
        on_launch(toolkit, main_window);
    run_posted();
}

void MockPlatform::post(Job job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
}

void MockPlatform::post_delayed(std::uint64_t milliseconds, Job job)
{
    std::lock_guard lock(m_mutex);
    m_delayed.emplace(m_now + milliseconds, std::move(job));
}

std::vector<std::string> MockPlatform::locale_hints()
{
    std::lock_guard lock(m_mutex);
    return m_hints;
}

void MockPlatform::set_locale_hints(std::vector<std::string> hints)
{
    std::lock_guard lock(m_mutex);
    m_hints = std::move(hints);
}

std::size_t MockPlatform::run_posted()
{
    std::size_t ran = 0;
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty())
                return ran;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Run with the lock released: a job may post more.
        job();
        ++ran;
    }
}

std::size_t MockPlatform::advance(std::uint64_t milliseconds)
{
    std::size_t ran = 0;
    std::uint64_t until;
    {
        std::lock_guard lock(m_mutex);
        until = m_now + milliseconds;
    }
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_delayed.begin();
            if (it == m_delayed.end() || it->first > until) {
                m_now = until;
                break;
            }
            m_now = it->first;
            job = std::move(it->second);
            m_delayed.erase(it);
        }
        job();
        ++ran;
        ran += run_posted();
    }
    return ran;
}

std::size_t MockPlatform::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

std::size_t MockPlatform::delayed() const
{
    std::lock_guard lock(m_mutex);
    return m_delayed.size();
}

std::uint64_t MockPlatform::now_ms() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

} // namespace zub_spec::testing
