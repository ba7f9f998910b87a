#pragma once

// The framework's launch routine: installs the process-wide services
// (logging, panic recovery, main-thread posters, the reactive runtime's
// scheduler and spawner, the frame requester, the exit hook), delivers
// WillLaunch, and hands the thread to the backend's run routine. Once the
// main window exists the launch handler builds its tree and the
// application's root, lays it out, and delivers DidLaunch. Main thread, once
// per process.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_spec/platform.hpp>
#include <zub_spec/toolkit.hpp>
#include <zub_spec/window_options.hpp>

namespace zub_core {

// The backend the application runs on. The platform may be the toolkit
// object itself; the tree takes ownership of the toolkit.
struct Backend {
    std::unique_ptr<zub_spec::Toolkit> toolkit;
    zub_spec::Platform* platform = nullptr;
    std::string_view name; // "linux-gtk"
    std::string_view key;  // "gtk"; "mock" registers no at-exit hook
};

using RootFn = zub_base::UniqueFunction<build::AnyPiece()>;

// Returns after the run loop has ended and DidExit was delivered.
void launch_with(Backend backend, zub_spec::WindowOptions options, RootFn root);

// Write-once: the first launch's values, none before it.
std::optional<std::string_view> backend_name();
std::optional<std::string_view> toolkit_key();

// ZUB_WINDOW's width "x" height, each part trimmed, finite and above 0;
// none for any other text.
std::optional<zub_spec::WindowSize> parse_window_size(std::string_view text);

// A launch argument that names a URL rather than a file: scheme ":" rest,
// the scheme two or more of letters, digits, "+", "-", "." and not "file".
bool is_url_argument(std::string_view argument);

} // namespace zub_core
