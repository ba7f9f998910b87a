#pragma once

// The recording run loop: posted jobs wait until the test runs them, delayed
// jobs wait for a virtual clock the test advances.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <zub_spec/platform.hpp>

namespace zub_spec::testing {

class MockPlatform final : public Platform {
public:
    // Opens the main window through the toolkit, calls the launch handler,
    // then runs what is posted until nothing is left: a headless run loop that
    // returns instead of waiting for the application to end.
    void run(Toolkit& toolkit, const WindowOptions& options, LaunchHandler on_launch) override;
    void post(Job job) override;
    void post_delayed(std::uint64_t milliseconds, Job job) override;
    std::vector<std::string> locale_hints() override;

    void set_locale_hints(std::vector<std::string> hints);

    // Runs the jobs posted so far and those they post, in order. Answers how many ran.
    std::size_t run_posted();
    // Moves the virtual clock on and runs the delayed jobs that fall due, in
    // due order, each followed by what it posted.
    std::size_t advance(std::uint64_t milliseconds);
    std::size_t queued() const;
    std::size_t delayed() const;
    std::uint64_t now_ms() const;
    bool launched() const { return m_launched; }

private:
    mutable std::mutex m_mutex;
    std::deque<Job> m_jobs;
    std::multimap<std::uint64_t, Job> m_delayed; // due time → job, in posting order for equal times
    std::uint64_t m_now = 0;
    std::vector<std::string> m_hints { "en" };
    bool m_launched = false;
};

} // namespace zub_spec::testing
