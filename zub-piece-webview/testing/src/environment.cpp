#include <zub_piece_webview/testing/environment.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <zub_base/testing/temp_dir.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

extern char** environ;

namespace webkitgtk_test {

namespace fs = std::filesystem;

namespace {

fs::path root_dir;
fs::path socket_dir;
pid_t bus = -1;

// Removed when the environment stops, never at exit: a forked child that
// exits must not take them along.
struct Folders {
    std::optional<zub_base::testing::TempDir> root;
    std::optional<zub_base::testing::TempDir> socket;
};
Folders& folders()
{
    static auto* made = new Folders;
    return *made;
}

fs::path private_dir(const char* name)
{
    fs::path p = root_dir / name;
    fs::create_directories(p);
    ::chmod(p.c_str(), 0700);
    return p;
}

// A session bus of this process: the web process's sandbox needs one.
bool start_bus()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    // A bus that starts no services: nothing outlives the test.
    fs::path config = private_dir("bus") / "session.conf";
    // A socket path has at most 107 bytes, which a deep build tree exceeds:
    // the bus listens in a private folder of its own under /tmp.
    socket_dir = folders().socket.emplace("zub-bus", "/tmp").path();
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << socket_dir.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    std::string fd = "--print-address=" + std::to_string(fds[1]);
    std::string config_arg = "--config-file=" + config.string();
    std::vector<std::string> args { "dbus-daemon", config_arg, "--nofork", fd };
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    bus = zub_toolkit_gtk::testing::spawn_helper(args, fds[1], zub_toolkit_gtk::testing::HelperOutput::Shown);
    ::close(fds[1]);
    if (bus < 0) {
        ::close(fds[0]);
        return false;
    }
    std::string address;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(fds[0]);
    if (address.empty())
        return false;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

void stop_bus()
{
    if (bus > 0) {
        ::kill(bus, SIGTERM);
        int status = 0;
        ::waitpid(bus, &status, 0);
        bus = -1;
    }
    if (!socket_dir.empty()) {
        folders().socket.reset();
        socket_dir.clear();
    }
}

} // namespace

const fs::path& private_root() { return root_dir; }

bool start_environment(const std::string& screen)
{
    if (!zub_toolkit_gtk::testing::start_display(screen))
        return false;
    // Everything the web process reads lives under the build tree.
    fs::create_directories(ZUB_WEBKITGTK_TEST_DIR);
    root_dir = folders().root.emplace("run", ZUB_WEBKITGTK_TEST_DIR).path();
    for (auto [var, name] : { std::pair { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" },
                              { "XDG_CACHE_HOME", "cache" }, { "ZUB_DATA_DIR", "zub-data" },
                              { "ZUB_CACHE_DIR", "zub-cache" }, { "HOME", "home" } })
        ::setenv(var, private_dir(name).c_str(), 1);
    if (!start_bus()) {
        std::fprintf(stderr, "could not start a session bus\n");
        return false;
    }
    // A run that hangs still takes its display and bus with it.
    ::signal(SIGALRM, [](int) {
        // Said first, so that a run cut short is told from a crash.
        static constexpr char SAID[] = "the test run passed its deadline of 240 s and was ended\n";
        static_cast<void>(::write(STDERR_FILENO, SAID, sizeof SAID - 1));
        stop_bus();
        zub_toolkit_gtk::testing::stop_display();
        ::_exit(1);
    });
    ::alarm(240);
    return true;
}

void stop_environment()
{
    ::alarm(0);
    stop_bus();
    zub_toolkit_gtk::testing::stop_display();
    folders().root.reset();
}

int run_tests(int argc, char** argv, const std::string& screen)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    if (!start_environment(screen))
        return 1; // no display is a failure, never a skip
    int rc = RUN_ALL_TESTS();
    stop_environment();
    return rc;
}

} // namespace webkitgtk_test
