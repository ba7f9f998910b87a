#include <stdexcept>

#include <gtest/gtest.h>

#include <zub_base/panic.hpp>
#include <zub_core/documents/documents.hpp>
#include <zub_core/frames/frames.hpp>
#include <zub_core/menu/menu.hpp>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
namespace windows = zub_core::windows;
using zub_spec::WindowSetting;
using zub_spec::WindowState;
namespace ev = zub_spec::events;

std::uint64_t revision() { return windows::focus_revision().get_untracked(); }

TEST_F(WindowsFixture, RegistryCountsWindowsAndBumpsTheFocusRevision)
{
    std::uint64_t before = revision();
    WindowHandle a = open("A");
    WindowHandle prefs = open("Preferences", "zub.preferences", true);
    EXPECT_EQ(windows::open_window_count(), 3u);
    EXPECT_EQ(windows::primary_window_count(), 2u) << "the auxiliary window is not primary";
    EXPECT_EQ(windows::window_kind_of(prefs.root()), windows::WindowKind::Auxiliary);
    EXPECT_EQ(windows::focused_window(), prefs) << "registration focuses the newest window";
    EXPECT_GT(revision(), before);
    EXPECT_EQ(windows::initial_window(), WindowHandle(root));
    EXPECT_TRUE(a.is_open());
    EXPECT_TRUE(a.is_native());

    // A second open with the key focuses the open window and builds nothing.
    std::size_t opened = kit->count("open_window");
    int builds = 0;
    zub_spec::WindowOptions again;
    again.key = "zub.preferences";
    WindowHandle same = windows::open_window(std::move(again), [&] {
        ++builds;
        return label_piece();
    });
    EXPECT_EQ(same, prefs);
    EXPECT_EQ(kit->count("open_window"), opened);
    EXPECT_EQ(builds, 0);
}

TEST_F(WindowsFixture, TheRegisteredNewWindowBuilderBacksTheNewWindowCommand)
{
    EXPECT_FALSE(windows::open_new_window()) << "no builder, no window";
    int first = 0;
    int second = 0;
    windows::register_new_window(windows::SharedContentFn([&] {
        ++first;
        return label_piece("first");
    }));
    std::uint64_t action = windows::new_window_action_id();
    ASSERT_NE(action, 0u);
    std::size_t before = windows::open_window_count();
    zub_core::menu::dispatch_menu_action(action);
    EXPECT_EQ(windows::open_window_count(), before + 1);
    EXPECT_EQ(first, 1);

    // A later builder replaces the earlier one behind the same command.
    windows::register_new_window(windows::SharedContentFn([&] {
        ++second;
        return label_piece("second");
    }));
    EXPECT_EQ(windows::new_window_action_id(), action);
    ASSERT_TRUE(windows::open_new_window());
    EXPECT_EQ(windows::open_window_count(), before + 2);
    EXPECT_EQ(std::pair(first, second), std::pair(1, 1));
}

TEST_F(WindowsFixture, KeyEventsMoveFocusAndQueriesFallBack)
{
    WindowHandle a = open("A");
    WindowHandle b = open("B");
    emit(a.root(), ev::WindowKey { true });
    EXPECT_EQ(windows::focused_window(), a);
    emit(b.root(), ev::WindowKey { true });
    EXPECT_EQ(windows::focused_window(), b) << "becoming key clears the others";
    std::uint64_t before = revision();
    emit(b.root(), ev::WindowKey { false });
    EXPECT_EQ(revision(), before + 1);
    EXPECT_EQ(windows::focused_window(), std::nullopt) << "A stays unfocused";
    EXPECT_EQ(windows::focused_root(), root) << "falls back to the tree's root";
    ASSERT_EQ(windows::focused_scope_chain().size(), 1u) << "the initial window's scope";

    b.set_content_scope(zub_reactive::Scope::root().create_child());
    b.focus();
    EXPECT_EQ(windows::focused_window(), b);
    EXPECT_EQ(kit->count("focus_window"), 1u);
}

// Another launch's arguments bring the focused window forward, else the
// initial one.
TEST_F(WindowsFixture, ForwardedLaunchArgumentsBringAWindowForward)
{
    WindowHandle a = open("A");
    emit(a.root(), ev::WindowKey { false });
    ASSERT_EQ(windows::focused_window(), std::nullopt);
    kit->clear_calls();
    zub_core::documents::forward_launch_args({});
    EXPECT_EQ(kit->count("focus_window"), 1u);
    EXPECT_EQ(windows::focused_window(), windows::initial_window());
    emit(a.root(), ev::WindowKey { true });
    zub_core::documents::forward_launch_args({});
    EXPECT_EQ(windows::focused_window(), a) << "the focused window stays in front";
}

TEST_F(WindowsFixture, ClosingAsksTheBackendOnceAndTheWillCloseEventTearsDown)
{
    WindowHandle a = open("A", "doc");
    std::vector<std::string> order;
    a.on_close([&] {
        bool nodes_gone = !zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { return t.node_exists(a.root()); });
        order.push_back(nodes_gone ? "closed after nodes" : "closed with nodes");
    });
    a.close();
    a.close();
    EXPECT_EQ(kit->count("close_window"), 1u) << "a second close asks nothing";
    EXPECT_EQ(windows::window_by_key("doc"), std::nullopt) << "a window whose close was asked is skipped";
    EXPECT_NE(windows::focused_window(), a);
    EXPECT_TRUE(a.is_open()) << "until it is torn down";

    emit(a.root(), ev::WindowClosing {});
    EXPECT_TRUE(a.is_open()) << "the teardown waits for the next main-thread turn";
    platform.run_posted();
    EXPECT_FALSE(a.is_open());
    EXPECT_EQ(order, std::vector<std::string> { "closed after nodes" });
    EXPECT_FALSE(kit->quit_requested()) << "the launch window is still open";
}

TEST_F(WindowsFixture, StateRailDrivesTheWindowWithoutEchoes)
{
    WindowHandle a = open("A");
    MockView& view = window_view(a.root());
    auto show_states = [&] {
        std::size_t n = 0;
        for (const auto& s : view.window->settings)
            n += std::holds_alternative<WindowSetting::ShowState>(s.value) ? 1 : 0;
        return n;
    };
    a.set_state(WindowState::Maximized);
    zub_reactive::flush_sync();
    EXPECT_EQ(show_states(), 1u);
    kit->deliver_pending(); // the backend reports the new state
    EXPECT_EQ(a.state().get_untracked(), WindowState::Maximized);
    EXPECT_EQ(show_states(), 1u) << "the reported state is not sent back";

    emit(a.root(), ev::WindowStateChanged { WindowState::Minimized });
    zub_reactive::flush_sync();
    EXPECT_EQ(a.state().get_untracked(), WindowState::Minimized);
    EXPECT_EQ(show_states(), 1u) << "a state the window reported is not applied to it";
}

TEST_F(WindowsFixture, SettersReachOnlyNativeWindows)
{
    WindowHandle a = open("A");
    a.set_level(true);
    a.set_limits(zub_spec::WindowSize { 100, 100 }, std::nullopt);
    EXPECT_EQ(window_view(a.root()).window->settings.size(), 2u);
    WindowHandle gone(RNode { 999, 1 });
    gone.set_level(true);
    gone.close();
    EXPECT_FALSE(gone.is_open());
    EXPECT_EQ(gone.state().get_untracked(), WindowState::Normal);
}

TEST_F(WindowsFixture, MonitorsAreMadeUpWhenTheBackendReportsNone)
{
    kit->set_monitors({});
    zub_core::tree::with_tree([](zub_core::tree::TreeOps& t) { t.layout_if_needed(); });
    auto displays = windows::monitors();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].visible_frame, (zub_geometry::Rect { 0, 0, 800, 600 })) << "the launch window's content";
    EXPECT_EQ(displays[0].id, "0");
    EXPECT_TRUE(displays[0].primary);
    EXPECT_EQ(displays[0].scale, 1.0);
}

// The keep-running policy decides whether closing the last primary window quits.
TEST_F(WindowsFixture, LastPrimaryWindowQuitsOnlyWithPolicyNever)
{
    using zub_core::status::KeepRunning;
    struct Case {
        KeepRunning policy;
        bool quits;
    };
    for (Case c : { Case { KeepRunning::FollowStatusItems, false }, Case { KeepRunning::Always, false },
                    Case { KeepRunning::Never, true } }) {
        SCOPED_TRACE(int(c.policy));
        zub_core::status::set_keep_running(c.policy);
        int terminations = 0;
        zub_core::lifecycle::on_lifecycle(zub_spec::Lifecycle::WillTerminate, [&] { ++terminations; });
        WindowHandle prefs = open("Preferences", "prefs", true);
        windows::teardown(prefs.root());
        EXPECT_FALSE(kit->quit_requested()) << "closing an auxiliary window never quits";
        WindowHandle aux = open("Inspector", std::nullopt, true);
        WindowHandle last = open("Last");
        windows::teardown(root);
        windows::teardown(last.root());
        EXPECT_EQ(kit->quit_requested(), c.quits);
        EXPECT_EQ(terminations, c.quits ? 1 : 0);
        EXPECT_EQ(aux.is_open(), !c.quits) << "quitting tears the auxiliary windows down";
        zub_core::lifecycle::reset_handlers();
        if (c.quits)
            break;
        windows::teardown(aux.root());
        // A new launch window for the next case.
        root = open("Main").root();
    }
}

TEST_F(WindowsFixture, QuitTearsEverythingDownThenTerminatesOnce)
{
    zub_core::status::set_keep_running(zub_core::status::KeepRunning::Never);
    std::vector<std::string> order;
    WindowHandle a = open("A");
    a.on_close([&] { order.push_back("A closed"); });
    zub_core::lifecycle::on_lifecycle(zub_spec::Lifecycle::WillTerminate, [&] {
        order.push_back("terminate with " + std::to_string(windows::open_window_count()) + " windows");
    });
    windows::quit();
    EXPECT_EQ(order, (std::vector<std::string> { "A closed", "terminate with 0 windows" }));
    EXPECT_TRUE(kit->quit_requested());
}

TEST_F(WindowsFixture, CloseRequestsAskTheInterceptorOnTheNextTurn)
{
    WindowHandle a = open("A");
    WindowHandle b = open("B");
    int asked = 0;
    a.on_close_request([&] { ++asked; });
    EXPECT_FALSE(windows::native_close_requested(a.root().id().value));
    EXPECT_EQ(asked, 0);
    platform.run_posted();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(windows::native_close_requested(b.root().id().value)) << "no interceptor";
    EXPECT_TRUE(windows::native_close_requested(0xFFFF'0000'0000'0001ull)) << "no window";
}

// A platform whose posting fails, to contain a panic inside the close request.
class FailingPlatform final : public zub_spec::Platform {
public:
    void run(zub_spec::Toolkit&, const zub_spec::WindowOptions&, LaunchHandler) override {}
    void post(Job) override { zub_base::panic("the main queue is gone"); }
    void post_delayed(std::uint64_t, Job) override { zub_base::panic("the main queue is gone"); }
    std::vector<std::string> locale_hints() override { return {}; }
};

TEST_F(WindowsFixture, CloseRequestAfterAContainedPanicLetsTheWindowClose)
{
    WindowHandle a = open("A");
    a.on_close_request([] {});
    FailingPlatform failing;
    zub_core::launch_detail::attach_platform(&failing);
    LogCapture log;
    EXPECT_TRUE(windows::native_close_requested(a.root().id().value)) << "a contained panic must not trap the window";
    EXPECT_EQ(log.count_containing("panic contained at an FFI boundary: the main queue is gone"), 1u);
    zub_core::launch_detail::attach_platform(&platform);
    EXPECT_FALSE(windows::native_close_requested(a.root().id().value)) << "the next request asks the interceptor";
}

// ---- Remembered frames

class FramesFixture : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        kit->set_monitors({ zub_spec::Monitor { "1", "Display", { 0, 0, 1440, 900 }, { 0, 0, 1440, 900 }, 2, true } });
    }
    std::string file() { return zub_base::testing::read_text(*zub_core::frames::file_path()).value_or(""); }
    void write(const std::string& text)
    {
        std::filesystem::create_directories(zub_core::frames::file_path()->parent_path());
        zub_base::testing::write_text(*zub_core::frames::file_path(), text);
    }
    WindowHandle open_named(std::string name)
    {
        zub_spec::WindowOptions options;
        options.title = name;
        options.frame_name = name;
        options.width = 500;
        options.height = 400;
        return windows::open_window(std::move(options), [] { return label_piece(); });
    }
    std::optional<WindowSetting::PlaceFrame> placed(WindowHandle w)
    {
        for (const auto& s : window_view(w.root()).window->settings)
            if (const auto* p = std::get_if<WindowSetting::PlaceFrame>(&s.value))
                return *p;
        return std::nullopt;
    }

    zub_base::testing::TempDir dir;
    zub_base::testing::ScopedEnv data { "ZUB_DATA_DIR", dir.path().c_str() };
};

TEST_F(FramesFixture, RestoresTheSizeAndTheOriginOnlyOnScreen)
{
    struct Case {
        const char* line;
        bool origin;
        const char* why;
    };
    const Case cases[] = {
        { "w\t-5000\t100\t800\t600\t0\n", false, "off every display" },
        { "w\t1376\t868\t800\t600\t0\n", true, "exactly 64 across and 32 down" },
        { "w\t1376.1\t100\t800\t600\t0\n", false, "63.9 across" },
        { "w\t100\t100\t800\t600\t0\n", true, "inside" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write(c.line);
        WindowHandle w = open_named("w");
        auto place = placed(w);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->content_size, (zub_spec::WindowSize { 800, 600 }));
        EXPECT_EQ(place->top_left.has_value(), c.origin);
        windows::teardown(w.root());
    }
}

TEST_F(FramesFixture, AMaximizedFrameRestoresTheState)
{
    write("w\t10\t10\t800\t600\t1\n");
    WindowHandle w = open_named("w");
    EXPECT_EQ(w.state().get_untracked(), WindowState::Maximized);
}

TEST_F(FramesFixture, TerminationSavesEveryNamedWindowEachTime)
{
    write("bad line\nother\t1\t2\t3\t4\t0\n");
    WindowHandle w = open_named("w");
    std::string before_handlers;
    zub_core::lifecycle::on_lifecycle(zub_spec::Lifecycle::WillTerminate, [&] { before_handlers = file(); });
    zub_core::lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::WillTerminate);
    EXPECT_EQ(before_handlers, "bad line\nother\t1\t2\t3\t4\t0\nw\t0\t0\t500\t400\t0\n")
        << "frames are saved before the handlers run; bad lines and other names stay";
    w.set_state(WindowState::Maximized);
    zub_reactive::flush_sync();
    zub_core::lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::WillTerminate);
    EXPECT_EQ(file(), "bad line\nother\t1\t2\t3\t4\t0\nw\t0\t0\t500\t400\t1\n") << "and again, once per dispatch";
}

TEST_F(FramesFixture, MinimizedOrFullScreenWindowsKeepTheirLine)
{
    for (WindowState state : { WindowState::Minimized, WindowState::Fullscreen }) {
        write("w\t7\t8\t900\t700\t0\n");
        WindowHandle w = open_named("w");
        emit(w.root(), ev::WindowStateChanged { state });
        windows::save_remembered_frames();
        windows::teardown(w.root());
        EXPECT_EQ(file(), "w\t7\t8\t900\t700\t0\n") << zub_spec::debug_text(state);
    }
}

TEST_F(FramesFixture, TeardownSavesTheWindowsFrame)
{
    WindowHandle w = open_named("w");
    windows::teardown(w.root());
    EXPECT_EQ(file(), "w\t0\t0\t500\t400\t0\n");
}

} // namespace
