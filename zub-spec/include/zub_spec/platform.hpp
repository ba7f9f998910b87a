#pragma once

// The backend's run loop.

#include <cstdint>
#include <string>
#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_spec/view.hpp>
#include <zub_spec/window_options.hpp>

namespace zub_spec {

class Toolkit;

class Platform {
public:
    using Job = zub_base::UniqueFunction<void()>;
    // Called once with the toolkit and the main window's root view, before the
    // native run loop starts; the engine builds the first tree there.
    using LaunchHandler = zub_base::UniqueFunction<void(Toolkit&, const Handle& main_window)>;

    virtual ~Platform() = default;

    // Starts the platform application, creates the main window from the
    // options, calls the handler, then runs the native loop on the calling
    // thread until the application ends.
    virtual void run(Toolkit& toolkit, const WindowOptions& options, LaunchHandler on_launch) = 0;
    // Both may be called from any thread; the jobs run once on the main thread.
    virtual void post(Job job) = 0;
    virtual void post_delayed(std::uint64_t milliseconds, Job job) = 0;
    // The user's preferred languages, most preferred first.
    virtual std::vector<std::string> locale_hints() = 0;
};

} // namespace zub_spec
