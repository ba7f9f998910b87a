// The automation server driving a window on the GTK backend: a client on a
// thread of its own connects over TCP, taps a button, types into a text
// field and reads a label back, as a test driver outside the process would;
// and a script written by hand plays back in the same kind of window.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include <zub/zub.hpp>
#include <zub_base/fd.hpp>
#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/edit/edit.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_pieces/containers/stacks.hpp>
#include <zub_pieces/leaves/button.hpp>
#include <zub_pieces/leaves/label.hpp>
#include <zub_pieces/leaves/text_field.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_script/playback.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace {

using namespace std::chrono_literals;
using zub_base::testing::ScopedEnv;
using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::PieceFn;
namespace leaves = zub_pieces::leaves;

// The piece with an automation identifier on its node.
template <class P>
PieceFn identified(std::string id, P piece)
{
    return PieceFn([id = std::move(id), piece = std::move(piece)](BuildCx& cx) mutable {
        auto node = zub_core::build::build(std::move(piece), cx);
        zub_core::tree::with_tree([&](zub_core::tree::TreeOps& tree) { tree.set_id(node, id); });
        return node;
    });
}

std::optional<std::string> read_line(int fd, std::string& buffer, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (auto lf = buffer.find('\n'); lf != std::string::npos) {
            std::string line = buffer.substr(0, lf);
            buffer.erase(0, lf + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { fd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Runs a window of a greeting label, a Greet button and a name field until
// it quits; `started` runs once the window is up, and `shown` hears each text
// the label is given.
void run_greeter(const char* title, std::function<void()> started, std::function<void(const std::string&)> shown)
{
    auto gtk = std::make_unique<zub_toolkit_gtk::Gtk>();
    zub_spec::Platform* platform = gtk.get();
    zub_spec::WindowOptions options;
    options.title = title;
    options.width = 480;
    options.height = 320;
    zub::launch({ std::move(gtk), platform, zub_toolkit_gtk::BACKEND_NAME, zub_toolkit_gtk::TOOLKIT_KEY }, options,
                [&started, shown] {
                    zub_reactive::on_main_delayed(300, [&started] { started(); });
                    return AnyPiece(PieceFn([shown](BuildCx& cx) {
                        auto name = zub_reactive::Signal<std::string>::create("");
                        auto taps = zub_reactive::Signal<int>::create(0);
                        auto greeting = [name, taps, shown] {
                            std::string who = name.get();
                            std::string text = fmt::format("Hello, {} ({})", who.empty() ? "nobody" : who, taps.get());
                            shown(text);
                            return text;
                        };
                        return zub_core::build::build(
                            zub_pieces::containers::column(identified("greeting", leaves::label(greeting)),
                                                           identified("greet", leaves::button("Greet").action([taps] {
                                                               taps.update([](int& n) { ++n; });
                                                           })),
                                                           identified("name", leaves::text_field(name))),
                            cx);
                    }));
                });
}

TEST(GtkDrive, AClientTapsAButtonTypesIntoAFieldAndReadsALabelOverTcp)
{
    ScopedEnv port_env("ZUBSCRIPT_PORT", "0");
    ScopedEnv token_env("ZUBSCRIPT_TOKEN", "drive-token");
    ScopedEnv script_env("ZUB_SCRIPT", "1");

    std::mutex mutex;
    std::optional<std::uint16_t> port;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        std::string_view m = r.message;
        constexpr std::string_view prefix = "zub-script: listening on 127.0.0.1:";
        if (m.rfind(prefix, 0) == 0) {
            std::lock_guard lock(mutex);
            port = static_cast<std::uint16_t>(std::stoi(std::string(m.substr(prefix.size()))));
        }
    });

    std::vector<std::pair<std::string, std::optional<std::string>>> exchanged;
    bool shot_saved = false;
    std::thread driver([&] {
        std::optional<std::uint16_t> bound;
        for (int i = 0; i < 200 && !bound; ++i) {
            std::this_thread::sleep_for(50ms);
            std::lock_guard lock(mutex);
            bound = port;
        }
        if (bound) {
            zub_base::Fd fd(::socket(AF_INET, SOCK_STREAM, 0));
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(*bound);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                std::string buffer;
                for (const char* step : {
                         R"j({"op":"wait_for","id":"greet","timeout_secs":20})j",
                         R"j({"op":"assert_text","id":"greeting","text":"Hello, nobody (0)"})j",
                         R"j({"op":"input","id":"name","text":"Ada"})j",
                         R"j({"op":"tap","id":"greet"})j",
                         R"j({"op":"tap","id":"greet","repeat":2})j",
                         R"j({"op":"assert_text","id":"greeting","text":"Hello, Ada (3)"})j",
                         R"j({"op":"assert_text","id":"name","text":"Ada"})j",
                     }) {
                    std::string line = fmt::format(R"({{"token":"drive-token","step":{}}})", step) + "\n";
                    (void)::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL);
                    exchanged.emplace_back(step, read_line(fd.get(), buffer, 30s));
                }
            }
        }
        // What the window shows after the drive, for a person to look at; the
        // delay lets the last change be painted first.
        zub_reactive::on_main_delayed(300, [&shot_saved] {
            shot_saved = zub_toolkit_gtk::testing::save_screen_png(ZUB_SCRIPT_SHOT_DIR "/driven-window.png");
            zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { tree.quit_app(); });
        });
    });

    run_greeter("Drive", [] {}, [](const std::string&) {});
    driver.join();
    // The backend goes with the tree, while the display is still there.
    zub_core::tree::uninstall_tree();

    ASSERT_EQ(exchanged.size(), 7u) << "the server did not come up";
    EXPECT_TRUE(shot_saved) << "no screenshot of the driven window";
    for (const auto& [step, reply] : exchanged) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(reply) << "no reply";
        EXPECT_EQ(reply->rfind(R"({"ok":true,)", 0), 0u) << *reply;
    }
}

// A script written by hand in the short forms plays on its own thread in a
// real window: the pause, the screenshot, both resizes and the undo run
// alongside the input and the tap, and no step fails.
TEST(GtkDrive, AHandWrittenShortFormScriptPlaysInTheWindow)
{
    std::mutex mutex;
    std::vector<std::string> logged;
    zub_base::log::Observer observer([&](const zub_base::log::Record& r) {
        std::string_view m = r.message;
        if (m.rfind("zub-script: playback", 0) == 0) {
            std::lock_guard lock(mutex);
            logged.emplace_back(m);
        }
    });
    int undone = 0;
    zub_core::set_undo_handler([&undone](bool redo) { undone += redo ? 100 : 1; });

    std::optional<std::string> refused = "not started";
    std::string shown;
    std::function<void()> watch = [&] {
        if (zub_script::record::is_playing()) {
            zub_reactive::on_main_delayed(50, [&] { watch(); });
            return;
        }
        zub_core::tree::with_tree([](zub_core::tree::TreeOps& tree) { tree.quit_app(); });
    };
    // Played once the window is up.
    auto play = [&] {
        refused = zub_script::record::play("flow:\n"
                                           "- pause: 0.2\n"
                                           "- screenshot: played\n"
                                           "- resize: {width: 400, height: 300}\n"
                                           "- input: {id: name, text: Ada}\n"
                                           "- tap: {id: greet}\n"
                                           "- undo:\n"
                                           "- resize: auto\n"
                                           "on_failure: stop\n");
        watch();
    };

    run_greeter("Play", play, [&shown](const std::string& text) { shown = text; });
    zub_core::tree::uninstall_tree();
    zub_core::set_undo_handler({});

    EXPECT_FALSE(refused) << *refused;
    std::lock_guard lock(mutex);
    EXPECT_EQ(logged, std::vector<std::string> { "zub-script: playback ended: 7 of 7 steps ran, 0 failed" });
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(shown, "Hello, Ada (1)");
}

} // namespace
