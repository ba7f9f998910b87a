#pragma once

// A private X display for tests and benchmarks: an own Xvfb on the display
// number it picks itself, GTK pointed at it (X11, Cairo renderer, no
// accessibility bus), and private XDG and data folders.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include <sys/types.h>

namespace zub_toolkit_gtk::testing {

// Starts the server with a screen of that size and sets the environment;
// false (with a message on standard error) when Xvfb cannot start. Call
// before GTK initialises.
bool start_display(const std::string& screen = "1280x1024");
void stop_display();

// Starts a helper program of the test (a display server, a bus) that the
// kernel ends when this process ends, however it ends, so that a crashed
// test leaves nothing running. `keep_fd` stays open in the helper; with
// Quiet its output goes to /dev/null. Answers its pid, or -1 with errno set.
enum class HelperOutput { Shown, Quiet };
pid_t spawn_helper(const std::vector<std::string>& args, int keep_fd, HelperOutput output);

// Runs the GLib main context until `done` answers true or the time is up.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the main context for about this long.
void pump_for(std::chrono::milliseconds duration);

// What the X server shows now, as 8-bit RGBA rows.
struct Screen {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> rgba;
    // Red, green and blue at a point; -1s outside the screen.
    std::array<int, 3> at(int x, int y) const;
};
std::optional<Screen> read_screen();
// The screen once `shows` holds for it, read again while the main context runs:
// a frame GTK has sent can reach the server's framebuffer a moment after a sync
// answers. When the time is up, the last screen read (so that checks on it fail
// with what it shows).
std::optional<Screen> wait_for_screen(const std::function<bool(const Screen&)>& shows,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Writes what the X server shows now as a PNG; false when it cannot.
bool save_screen_png(const std::filesystem::path& path);

// ---- Real input through the X server's test extension, as a user gives it.
// Points are in the widget's own coordinates. Each call waits until the
// server has sent the events on; pump the main context to see them arrive.

// Where a point of a widget is on the screen.
std::optional<std::array<int, 2>> screen_point(void* widget, double x, double y);
bool move_pointer(void* widget, double x, double y);
// Presses and releases the button there; `hold` keeps it down that long.
bool click(void* widget, double x, double y, std::chrono::milliseconds hold = std::chrono::milliseconds(0),
           unsigned button = 1);
// Presses at `from`, moves in steps to `to`, releases (the main context runs between steps).
bool drag(void* widget, std::array<double, 2> from, std::array<double, 2> to, int steps = 8);
// Presses the keys in order (X key symbols, modifiers first) and releases them in reverse.
bool press_keys(std::initializer_list<unsigned long> keysyms);

// The shown top-level windows of any process whose class (WM_CLASS) is this
// one; -1 when the display cannot be opened.
int windows_of_class(const std::string& wm_class);

} // namespace zub_toolkit_gtk::testing
