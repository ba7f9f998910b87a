#include <gtest/gtest.h>

#include <zub_base/testing/fresh_thread.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/launch/launch.hpp>
#include <zub_core/layout/layout.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/reaction.hpp>
#include <zub_reactive/signal.hpp>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "windows_support.hpp"

namespace {

using namespace windows_support;
using zub_core::build::AnyPiece;
using zub_core::build::BuildCx;
using zub_core::build::PieceFn;
using zub_spec::Lifecycle;

// Records each placement of its node into the shared log.
class LoggingLayout final : public zub_core::layout::Layout {
public:
    explicit LoggingLayout(std::shared_ptr<std::vector<std::string>> log) : m_log(std::move(log)) {}
    zub_geometry::Size measure(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_spec::Proposal) const override
    {
        return {};
    }
    void place(zub_core::layout::LayoutOps&, const std::vector<RNode>&, zub_geometry::Rect) const override
    {
        m_log->push_back("layout");
    }

private:
    std::shared_ptr<std::vector<std::string>> m_log;
};

struct LaunchRun {
    MockPlatform platform;
    MockToolkit* kit = nullptr;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    zub_spec::WindowOptions options;
    bool keep_tree = false;
    // The root piece; without one, a container that logs its placements.
    std::function<AnyPiece()> content;

    // Launches on the recording toolkit; the run loop runs what launching posted.
    void launch(zub_base::UniqueFunction<void()> after_build = nullptr)
    {
        zub_core::lifecycle::detail::reset_exited_for_tests();
        auto toolkit = std::make_unique<MockToolkit>();
        kit = toolkit.get();
        for (Lifecycle phase : { Lifecycle::WillLaunch, Lifecycle::DidLaunch, Lifecycle::DidExit })
            zub_core::lifecycle::on_lifecycle(phase, [log = log, phase] {
                log->push_back(std::string(zub_spec::debug_text(phase)));
            });
        zub_core::launch_with(
            zub_core::Backend { std::move(toolkit), &platform, "mock", "mock" }, options,
            [log = log, after = std::move(after_build), content = content]() mutable -> AnyPiece {
                log->push_back("root");
                if (after)
                    after();
                if (content)
                    return content();
                return PieceFn([log](BuildCx& cx) {
                    return cx.native("zub.container", zub_spec::props::ContainerProps {},
                                     std::make_shared<LoggingLayout>(log), {}, false);
                });
            });
    }
    zub_spec::testing::WindowRecord& main_window() { return *MockToolkit::view(kit->windows().front()).window; }
};

void fresh(const std::function<void()>& body)
{
    zub_base::testing::on_fresh_thread([&] {
        body();
        zub_core::tree::uninstall_tree();
    });
}

TEST(Launch, PhasesRootAndFirstLayoutComeInOrder)
{
    fresh([] {
        LaunchRun run;
        run.launch();
        EXPECT_EQ(*run.log, (std::vector<std::string> { "WillLaunch", "root", "layout", "DidLaunch", "DidExit" }));
        EXPECT_TRUE(run.platform.launched());
        EXPECT_EQ(zub_core::backend_name(), "mock");
        EXPECT_EQ(zub_core::toolkit_key(), "mock");
        EXPECT_EQ(run.kit->route(), "") << "the launch-route job sent the current route";
        EXPECT_EQ(zub_core::windows::initial_window(), WindowHandle(RNode { 1, 1 }));
    });
}

TEST(Launch, TheNameIsTheTitleWhenNoneIsGiven)
{
    struct Case {
        std::string title;
        std::optional<std::string> name;
        std::optional<std::string> expected;
    };
    for (const Case& c : { Case { "Velto", std::nullopt, "Velto" }, Case { "", std::nullopt, std::nullopt },
                           Case { "Velto", "Other", "Other" } }) {
        fresh([&] {
            LaunchRun run;
            run.options.title = c.title;
            run.options.name = c.name;
            run.launch();
            EXPECT_EQ(zub_core::windows::launch_options()->name, c.expected) << c.title;
        });
    }
}

TEST(Launch, ZubWindowFormsAcceptedAndIgnored)
{
    struct Case {
        const char* text;
        std::optional<zub_spec::WindowSize> size;
    };
    const Case cases[] = {
        { "1024x768", zub_spec::WindowSize { 1024, 768 } },
        { " 1024 x\t768 ", zub_spec::WindowSize { 1024, 768 } },
        { "800.5x600", zub_spec::WindowSize { 800.5, 600 } },
        { "1024X768", std::nullopt },
        { "1024*768", std::nullopt },
        { "0x768", std::nullopt },
        { "-5x768", std::nullopt },
        { "widex768", std::nullopt },
        { "1024x", std::nullopt },
        { "infx768", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zub_core::parse_window_size(c.text), c.size) << '"' << c.text << '"';

    for (const Case& c : { cases[1], cases[3] }) {
        fresh([&] {
            zub_base::testing::ScopedEnv window("ZUB_WINDOW", c.text);
            LaunchRun run;
            run.launch();
            zub_spec::WindowSize expected = c.size.value_or(zub_spec::WindowSize { 480, 640 });
            EXPECT_EQ(run.main_window().options.width, expected.width) << c.text;
            EXPECT_EQ(run.main_window().options.height, expected.height) << c.text;
        });
    }
}

TEST(Launch, TheMainWindowGetsItsSizeClass)
{
    struct Case {
        double width, height;
        int width_class, height_class;
    };
    for (Case c : { Case { 1600, 900, 4, 2 }, Case { 599.9, 479.9, 0, 0 }, Case { 600, 480, 1, 1 } }) {
        fresh([&] {
            LaunchRun run;
            run.options.width = c.width;
            run.options.height = c.height;
            run.launch();
            auto size_class = zub_core::ambient::window_size_class_untracked(RNode { 1, 1 });
            ASSERT_TRUE(size_class);
            EXPECT_EQ(static_cast<int>(size_class->width), c.width_class) << c.width;
            EXPECT_EQ(static_cast<int>(size_class->height), c.height_class) << c.height;
        });
    }
}

TEST(Launch, TheAutomatedDriveStartsAbout800MillisecondsLater)
{
    fresh([] {
        zub_base::testing::ScopedEnv drive("ZUB_AUTODRIVE", "nowhere:press");
        LogCapture log;
        LaunchRun run;
        run.launch();
        EXPECT_EQ(run.platform.delayed(), 1u);
        run.platform.advance(799);
        EXPECT_EQ(log.count_containing("zub autodrive"), 0u);
        run.platform.advance(1);
        EXPECT_EQ(log.count_containing("WARN zub_core: zub autodrive: id \"nowhere\" not found"), 1u);
    });
}

TEST(Launch, PostsRunInPostingOrderFromAnyThread)
{
    fresh([] {
        LaunchRun run;
        std::vector<int> order;
        run.launch([&] {
            // Posted while the launch handler runs; the run loop drains them after it.
            for (int i = 0; i < 3; ++i)
                zub_reactive::on_main([&order, i] { order.push_back(i); });
            std::thread other([&order] { zub_reactive::on_main([&order] { order.push_back(3); }); });
            other.join();
        });
        EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3 }));
    });
}

TEST(Launch, TheRootHandlerFollowsWindowResizes)
{
    fresh([] {
        LaunchRun run;
        run.options.width = 500;
        run.options.height = 400;
        run.launch();
        run.kit->emit(RNode { 1, 1 }.id(), zub_spec::events::WindowResized { 1300, 950 });
        auto size_class = zub_core::ambient::window_size_class_untracked(RNode { 1, 1 });
        ASSERT_TRUE(size_class);
        EXPECT_EQ(static_cast<int>(size_class->width), 3);
        EXPECT_EQ(static_cast<int>(size_class->height), 2);
    });
}

// The layout at the end of a turn runs in a borrow of its own; the sizes it
// reports (a canvas learns its new size that way) reach their handlers in
// the same turn, not at whatever next touches the tree.
TEST(Launch, TheSizesTheTurnEndLayoutReportsAreHandledInThatTurn)
{
    fresh([] {
        LaunchRun run;
        std::optional<zub_reactive::Signal<double>> wanted;
        std::vector<double> told;
        run.content = [&]() -> AnyPiece {
            return PieceFn([&](BuildCx& cx) {
                auto height = zub_reactive::Signal<double>::create(20);
                wanted = height;
                run.kit->set_measure([height](const MockView&, zub_spec::Proposal) {
                    return zub_geometry::Size { 100, height.get_untracked() };
                });
                RNode canvas = cx.leaf("zub.canvas", zub_spec::props::CanvasProps {}, {});
                cx.on(canvas, [&told](const zub_spec::Event& event) {
                    if (const auto* resized = event.get_if<zub_spec::events::Resized>())
                        told.push_back(resized->height);
                });
                zub_reactive::bind([height] { return height.get(); }, [canvas](double) {
                    zub_core::tree::with_tree([&](zub_core::tree::TreeOps& t) { t.mark_needs_measure(canvas); });
                });
                return canvas;
            });
        };
        run.launch();
        ASSERT_TRUE(wanted);
        EXPECT_EQ(told, (std::vector<double> { 20 })) << "the launch's own layout";

        for (double height : { 50.0, 10.0 }) {
            wanted->set(height);
            // The flush a run loop runs after the write; nothing touches the tree after it.
            zub_reactive::flush_sync();
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), height);
        }
        EXPECT_EQ(told.size(), 3u);
    });
}

// The launch hands ZUB_OPEN_URL to the application's URL handler and warns
// once about a deep link that matches no route.
TEST(Launch, TheOpenUrlVariableReachesTheHandlerAndAnUnmatchedDeepLinkWarns)
{
    fresh([] {
        zub_base::testing::ScopedEnv url("ZUB_OPEN_URL", "https://example.com/start");
        zub_base::testing::ScopedEnv deeplink("ZUB_DEEPLINK", "nowhere/at/all");
        LogCapture log;
        LaunchRun run;
        std::vector<std::string> opened;
        run.launch([&] {
            zub_core::urls::on_open_url([&opened](std::string_view u) {
                opened.emplace_back(u);
                return true;
            });
        });
        EXPECT_EQ(opened, (std::vector<std::string> { "https://example.com/start" }));
        EXPECT_EQ(log.count_containing("launch deep link \"nowhere/at/all\" did not match a route"), 1u);
    });
}

// A backend whose loop really ran: its toolkit (and every native object it holds) goes with
// the tree before launching returns. Left to the thread's teardown, the toolkit's last signals
// would reach per-thread tables already destroyed, and the process would crash as it exits.
// The launch names are set once per process, so this runs in a process of its own.
TEST(LaunchDeathTest, AFinishedLoopLeavesNoTreeForTheThreadsTeardown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool left = true;
            bool built = false;
            zub_base::testing::on_fresh_thread([&] {
                MockPlatform platform;
                zub_core::launch_with(
                    zub_core::Backend { std::make_unique<MockToolkit>(), &platform, "desktop", "desktop" }, {},
                    [&]() -> AnyPiece {
                        built = true;
                        return PieceFn([](BuildCx& cx) {
                            return cx.native(
                                "zub.container", zub_spec::props::ContainerProps {},
                                std::make_shared<LoggingLayout>(std::make_shared<std::vector<std::string>>()), {},
                                false);
                        });
                    });
                left = zub_core::tree::has_tree();
            });
            std::exit(built && !left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Launch, UrlArgumentsAreToldApartFromFiles)
{
    struct Case {
        const char* argument;
        bool url;
    };
    for (Case c : { Case { "https://example.com", true }, Case { "velto:/history", true }, Case { "a+b.c-d:x", true },
                    Case { "file:///tmp/a.html", false }, Case { "FILE:/x", false }, Case { "c:\\page.html", false },
                    Case { "/tmp/page.html", false }, Case { "my page:1", false }, Case { "", false } })
        EXPECT_EQ(zub_core::is_url_argument(c.argument), c.url) << c.argument;
}

} // namespace
