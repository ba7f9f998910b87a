#include <zub_toolkit_gtk/testing/display.hpp>

#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <zub_base/g_object.hpp>
#include <zub_base/g_owned.hpp>
#include <zub_base/testing/temp_dir.hpp>

extern char** environ;

namespace zub_toolkit_gtk::testing {

namespace {

pid_t server = -1;
pid_t session_bus = -1;
std::filesystem::path scratch;

// Removed by stop_display alone: a forked child that exits must not take it along.
std::optional<zub_base::testing::TempDir>& scratch_dir()
{
    static auto* dir = new std::optional<zub_base::testing::TempDir>;
    return *dir;
}

std::filesystem::path private_dir(const char* name)
{
    std::filesystem::path p = scratch / name;
    std::filesystem::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
}

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t { p[0] } << 24) | (std::uint32_t { p[1] } << 16) | (std::uint32_t { p[2] } << 8) | p[3];
}

int shift_of(std::uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Ends a helper and reaps it. A signal that lands just before the X server
// goes back to waiting for clients is only seen when that wait ends (ten
// minutes later), so it is sent again until the helper is gone, and after
// ten seconds the helper is killed.
void end_helper(pid_t pid)
{
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        ::kill(pid, std::chrono::steady_clock::now() < give_up ? SIGTERM : SIGKILL);
        for (int i = 0; i < 10; ++i) {
            int status = 0;
            pid_t reaped = ::waitpid(pid, &status, WNOHANG);
            if (reaped == pid || (reaped < 0 && errno != EINTR))
                return;
            std::this_thread::sleep_for(20ms);
        }
    }
}

} // namespace

pid_t spawn_helper(const std::vector<std::string>& args, int keep_fd, HelperOutput output)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    // The error of a failed exec comes back through a pipe that exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return -1;
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = error;
        return -1;
    }
    if (child == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the test ended before the line above
        if (output == HelperOutput::Quiet) {
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
                ::close(null);
            }
        }
        if (keep_fd >= 0)
            ::fcntl(keep_fd, F_SETFD, 0);
        ::execvp(argv[0], argv.data());
        int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t n = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(child, nullptr, 0);
        errno = error;
        return -1;
    }
    return child;
}

namespace {

// Xvfb's own choice is the lowest free display, so a test starting as
// another one's display shuts down takes the same number, and the display
// going away unlinks the new one's socket: the web processes, which reach the
// display only through that path, then cannot open it. A number drawn from a
// wide range is not taken again so soon; one in use is drawn again.
std::optional<std::string> start_xvfb(const std::string& screen, const std::filesystem::path& fbdir)
{
    std::random_device seed;
    std::mt19937 draw(seed() ^ static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> numbers(100, 29999);
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fds[2];
        if (::pipe(fds) != 0)
            return std::nullopt;
        std::string fd_text = std::to_string(fds[1]);
        std::string display = ":" + std::to_string(numbers(draw));
        std::vector<std::string> args {
            "Xvfb",         display,     "-displayfd", fd_text,  "-screen",      "0",
            screen + "x24", "-nolisten", "tcp",        "-fbdir", fbdir.string(), "-noreset"
        };
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        server = spawn_helper(args, fds[1], HelperOutput::Quiet);
        int spawn_error = errno;
        ::close(fds[1]);
        if (server < 0) {
            std::fprintf(stderr, "could not start Xvfb: %s\n", std::strerror(spawn_error));
            ::close(fds[0]);
            return std::nullopt;
        }
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            return number;
        // The display was taken: this server has ended.
        ::waitpid(server, nullptr, 0);
        server = -1;
    }
    std::fprintf(stderr, "Xvfb did not report a display\n");
    return std::nullopt;
}

} // namespace

bool start_display(const std::string& screen)
{
    // Under /tmp, whatever TMPDIR says: the runtime folder inside holds sockets,
    // whose paths have at most 107 bytes.
    scratch = scratch_dir().emplace("zub-gtk-test", "/tmp").path();
    std::filesystem::path fbdir = private_dir("fb");
    auto started = start_xvfb(screen, fbdir);
    if (!started)
        return false;
    const std::string& number = *started;
    std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("GSK_RENDERER", "cairo", 1);
    // Widgets keep their accessible properties where tests read them back;
    // nothing reaches an accessibility bus.
    ::setenv("GTK_A11Y", "test", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("XDG_RUNTIME_DIR", private_dir("runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", private_dir("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", private_dir("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", private_dir("cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", private_dir("state").c_str(), 1);
    ::setenv("ZUB_DATA_DIR", private_dir("zub-data").c_str(), 1);
    ::setenv("ZUB_CACHE_DIR", private_dir("zub-cache").c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return true;
}

std::optional<std::string> start_session_bus()
{
    if (scratch.empty()) {
        std::fprintf(stderr, "start the display before the session bus\n");
        return std::nullopt;
    }
    // A socket path has at most 107 bytes: the scratch folder is short (/tmp).
    std::filesystem::path dir = private_dir("bus");
    std::filesystem::path config = dir / "session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << dir.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<std::string> args { "dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                    "--print-address=" + std::to_string(fds[1]) };
    session_bus = spawn_helper(args, fds[1], HelperOutput::Quiet);
    int spawn_error = errno;
    ::close(fds[1]);
    if (session_bus < 0) {
        std::fprintf(stderr, "could not start dbus-daemon: %s\n", std::strerror(spawn_error));
        ::close(fds[0]);
        return std::nullopt;
    }
    std::string address;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(fds[0]);
    if (address.empty()) {
        std::fprintf(stderr, "dbus-daemon did not report an address\n");
        return std::nullopt;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return address;
}

void stop_display()
{
    if (session_bus > 0) {
        end_helper(session_bus);
        session_bus = -1;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (server > 0) {
        end_helper(server);
        server = -1;
    }
    scratch_dir().reset();
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

void pump_for(std::chrono::milliseconds duration)
{
    auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
}

std::optional<Screen> read_screen()
{
    // What GTK sent must have reached the server before its screen is read.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    // Xvfb keeps its screen as an XWD image in the framebuffer folder. Read
    // at once and converted in one plain pass: a test polls it while its main
    // loop waits, and a byte-wise read of five megabytes held that loop for a
    // second in an unoptimised build.
    std::ifstream in(scratch / "fb" / "Xvfb_screen0", std::ios::binary | std::ios::ate);
    std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    if (size < 100)
        return std::nullopt;
    std::vector<unsigned char> data(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), size))
        return std::nullopt;
    const unsigned char* h = data.data();
    std::uint32_t header_size = be32(h), width = be32(h + 16), height = be32(h + 20);
    std::uint32_t byte_order = be32(h + 28), bpp = be32(h + 44), stride = be32(h + 48);
    std::uint32_t red = be32(h + 56), green = be32(h + 60), blue = be32(h + 64), ncolors = be32(h + 76);
    std::size_t offset = std::size_t { header_size } + std::size_t { ncolors } * 12;
    if (bpp != 32 || width == 0 || height == 0 || offset + std::size_t { stride } * height > data.size())
        return std::nullopt;
    const int red_shift = shift_of(red), green_shift = shift_of(green), blue_shift = shift_of(blue);
    Screen screen { width, height, std::vector<unsigned char>(std::size_t { width } * height * 4) };
    unsigned char* o = screen.rgba.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* p = data.data() + offset + std::size_t { y } * stride;
        for (std::uint32_t x = 0; x < width; ++x, p += 4, o += 4) {
            std::uint32_t v = byte_order == 0 ? (std::uint32_t { p[3] } << 24 | std::uint32_t { p[2] } << 16
                                                 | std::uint32_t { p[1] } << 8 | p[0])
                                              : be32(p);
            o[0] = static_cast<unsigned char>((v & red) >> red_shift);
            o[1] = static_cast<unsigned char>((v & green) >> green_shift);
            o[2] = static_cast<unsigned char>((v & blue) >> blue_shift);
            o[3] = 255;
        }
    }
    return screen;
}

std::optional<Screen> wait_for_screen(const std::function<bool(const Screen&)>& shows, std::chrono::milliseconds timeout)
{
    std::optional<Screen> screen;
    pump_until([&] {
        screen = read_screen();
        return screen && shows(*screen);
    }, timeout);
    return screen;
}

std::array<int, 3> Screen::at(int x, int y) const
{
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height)
        return { -1, -1, -1 };
    const unsigned char* p = rgba.data() + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
    return { p[0], p[1], p[2] };
}

bool save_screen_png(const std::filesystem::path& path)
{
    auto screen = read_screen();
    if (!screen)
        return false;
    std::filesystem::create_directories(path.parent_path());
    zub_base::OwnedBytes bytes(g_bytes_new(screen->rgba.data(), screen->rgba.size()));
    auto texture = zub_base::adopt_object(gdk_memory_texture_new(static_cast<int>(screen->width),
                                                                 static_cast<int>(screen->height), GDK_MEMORY_R8G8B8A8,
                                                                 bytes.get(), std::size_t { screen->width } * 4));
    return gdk_texture_save_to_png(texture.get(), path.c_str());
}

namespace {

Display* test_display()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

void flush()
{
    if (Display* d = test_display())
        XSync(d, False);
}

// Input made on the test's own connection must not overtake what GTK asked
// of the server on its connection: a popup closed just before still holds
// the pointer until the server has read GTK's ungrab, and a press it takes
// is lost to the page below. A round trip on GTK's connection first.
void sync_toolkit()
{
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
}

} // namespace

std::optional<std::array<int, 2>> screen_point(void* widget, double x, double y)
{
    auto* w = static_cast<GtkWidget*>(widget);
    GtkNative* native = w ? gtk_widget_get_native(w) : nullptr;
    if (!native)
        return std::nullopt;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(w, GTK_WIDGET(native), &in, &out))
        return std::nullopt;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    GdkSurface* surface = gtk_native_get_surface(native);
    GdkDisplay* gdisplay = gtk_widget_get_display(w);
    if (!surface || !GDK_IS_X11_DISPLAY(gdisplay))
        return std::nullopt;
    Display* xd = gdk_x11_display_get_xdisplay(gdisplay);
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(xd, gdk_x11_surface_get_xid(surface), DefaultRootWindow(xd), 0, 0, &rx, &ry, &child);
    return std::array<int, 2> { rx + static_cast<int>(std::lround(out.x + sx)),
                                ry + static_cast<int>(std::lround(out.y + sy)) };
}

namespace {

bool viewable(void* widget)
{
    auto* w = static_cast<GtkWidget*>(widget);
    GtkNative* native = w ? gtk_widget_get_native(w) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !gdk_surface_get_mapped(surface) || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(w)))
        return false;
    XWindowAttributes attributes {};
    return XGetWindowAttributes(gdk_x11_display_get_xdisplay(gtk_widget_get_display(w)),
                                gdk_x11_surface_get_xid(surface), &attributes)
        && attributes.map_state == IsViewable;
}

// The point once the widget's window is on the screen and no longer moving: a
// popup just shown is mapped by the toolkit before the server shows it where
// it will stay, and a click sent before lands on whatever lies below.
std::optional<std::array<int, 2>> settled_point(void* widget, double x, double y)
{
    if (!widget)
        return std::nullopt;
    // The main context runs while it settles: the widget may go meanwhile.
    auto held = zub_base::GObjectRef<GtkWidget>::ref(static_cast<GtkWidget*>(widget));
    std::optional<std::array<int, 2>> last;
    std::optional<std::array<int, 2>> settled;
    auto since = std::chrono::steady_clock::now();
    pump_until(
        [&] {
            auto point = viewable(widget) ? screen_point(widget, x, y) : std::nullopt;
            auto now = std::chrono::steady_clock::now();
            if (point != last) {
                last = point;
                since = now;
            } else if (point && now - since >= std::chrono::milliseconds(30)) {
                settled = point;
            }
            return settled.has_value();
        },
        std::chrono::seconds(5));
    return settled ? settled : screen_point(widget, x, y);
}

bool move_to(const std::optional<std::array<int, 2>>& p)
{
    Display* d = test_display();
    if (!d || !p)
        return false;
    sync_toolkit();
    XTestFakeMotionEvent(d, -1, (*p)[0], (*p)[1], CurrentTime);
    flush();
    return true;
}

} // namespace

bool move_pointer(void* widget, double x, double y) { return move_to(settled_point(widget, x, y)); }

bool click(void* widget, double x, double y, std::chrono::milliseconds hold, unsigned button)
{
    Display* d = test_display();
    if (!d || !move_pointer(widget, x, y))
        return false;
    pump_for(std::chrono::milliseconds(30));
    sync_toolkit();
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    flush();
    pump_for(hold + std::chrono::milliseconds(10));
    XTestFakeButtonEvent(d, button, False, CurrentTime);
    flush();
    return true;
}

bool drag(void* widget, std::array<double, 2> from, std::array<double, 2> to, int steps)
{
    Display* d = test_display();
    if (!d || !move_pointer(widget, from[0], from[1]))
        return false;
    pump_for(std::chrono::milliseconds(30));
    sync_toolkit();
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    flush();
    pump_for(std::chrono::milliseconds(30));
    for (int i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        // The window stays put while the button is down: no settling between steps.
        move_to(screen_point(widget, from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t));
        pump_for(std::chrono::milliseconds(20));
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    flush();
    return true;
}

bool press_keys(std::initializer_list<unsigned long> keysyms)
{
    Display* d = test_display();
    if (!d)
        return false;
    std::vector<KeyCode> codes;
    for (unsigned long sym : keysyms) {
        KeyCode code = XKeysymToKeycode(d, sym);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    sync_toolkit();
    for (KeyCode c : codes) {
        XTestFakeKeyEvent(d, c, True, CurrentTime);
        flush();
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
        flush();
    }
    return true;
}

int windows_of_class(const std::string& wm_class)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    int shown = 0;
    // Without a window manager, top-level windows are the root's children.
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable || attributes.override_redirect)
                continue;
            XClassHint hint {};
            if (XGetClassHint(display, children[i], &hint)) {
                if (hint.res_class && wm_class == hint.res_class)
                    ++shown;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

} // namespace zub_toolkit_gtk::testing
