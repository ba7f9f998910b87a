// The run routine with the demo window: frames, relayout, resize, the
// screenshot, appearance, the view-tree dump and quitting.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zub_base/log.hpp>
#include <zub_base/testing/temp_dir.hpp>
#include <zub_core/exit_line.hpp>
#include <zub_part_preferences/file_store.hpp>
#include <zub_toolkit_gtk/testing/window.hpp>

#include "app.hpp"
#include "demo.hpp"
#include "heap.hpp"
#include "main_frame.hpp"

namespace zub_toolkit_gtk {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

struct Recorded {
    zub_spec::NodeId node;
    zub_spec::Event event;
};

struct LogLines {
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    } };
    bool any(std::string_view needle) const
    {
        for (const auto& l : lines)
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }
};

GtkWidget* widget(const zub_spec::Handle& h)
{
    return static_cast<GtkWidget*>(Gtk::widget(h));
}

// Each node's widget, relative to its parent's widget, against its frame.
void expect_frames_hold(const demo::Node& node)
{
    for (const auto& child : node.children) {
        graphene_rect_t b;
        ASSERT_TRUE(gtk_widget_compute_bounds(widget(child.view), widget(node.view), &b)) << child.kind;
        EXPECT_NEAR(b.origin.x, child.frame.x, 0.5) << child.kind;
        EXPECT_NEAR(b.origin.y, child.frame.y, 0.5) << child.kind;
        EXPECT_NEAR(b.size.width, child.frame.width, 0.5) << child.kind;
        EXPECT_NEAR(b.size.height, child.frame.height, 0.5) << child.kind;
        expect_frames_hold(child);
    }
}

TEST(RunRoutine, DemoWindowPlacesEveryWidgetAtItsFrameAndReportsResizes)
{
    Gtk gtk;
    std::vector<Recorded> events;
    zub_spec::WindowOptions options;
    options.title = "Demo";
    options.width = 560;
    options.height = 600;
    std::optional<demo::Demo> d;
    bool launched_before_shown = false;
    LogLines log;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle& root) {
        tk.set_event_sink([&](zub_spec::NodeId n, zub_spec::Event e) { events.push_back({ n, std::move(e) }); });
        GtkWidget* window = gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW);
        launched_before_shown = window && !gtk_widget_get_visible(window);
        d = demo::build(gtk, root);
        demo::layout(gtk, *d, options.width);
        gtk.post([&] { testing::step_or_quit(gtk, [&] {
            GtkWidget* win = gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW);
            ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(d->root.view)); }));
            // The window's content gets the asked size, below the window's menu bar.
            EXPECT_TRUE(pump_until([&] {
                return gtk_widget_get_width(widget(root)) == 560 && gtk_widget_get_height(widget(root)) == 600;
            })) << gtk_widget_get_width(widget(root)) << " × " << gtk_widget_get_height(widget(root));
            ASSERT_TRUE(testing::wait_for_frame(widget(root)));
            expect_frames_hold(d->root);

            // A relayout GTK starts on its own leaves every widget where it was.
            gtk_widget_queue_resize(widget(root));
            ASSERT_TRUE(testing::wait_for_frame(widget(root)));
            expect_frames_hold(d->root);

            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/demo-window.png"));

            // A resize reports the new content size to no node (the main window has none).
            events.clear();
            gtk.apply_window(root, zub_spec::WindowSetting { zub_spec::WindowSetting::PlaceFrame {
                                       std::nullopt, zub_spec::WindowSize { 700, 500 } } });
            ASSERT_TRUE(pump_until([&] {
                for (const auto& r : events)
                    if (auto* w = r.event.get_if<zub_spec::events::WindowResized>())
                        return w->width == 700 && w->height == 500 && r.node.is_none();
                return false;
            })) << gtk_widget_get_width(widget(root)) << " × " << gtk_widget_get_height(widget(root)) << " in a "
                << gtk_widget_get_width(win) << " × " << gtk_widget_get_height(win) << " window";
            demo::layout(gtk, *d, 700);
            ASSERT_TRUE(testing::wait_for_frame(widget(root)));
            expect_frames_hold(d->root);
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/demo-window-resized.png"));

            // Closing the last window ends the run.
            gtk_window_close(GTK_WINDOW(win));
        }); });
    });
    EXPECT_TRUE(launched_before_shown);
    ASSERT_TRUE(d.has_value());
    bool will_terminate = false;
    bool did_exit = false;
    for (const auto& r : events) {
        if (auto* p = r.event.get_if<zub_spec::events::LifecyclePhase>()) {
            will_terminate = will_terminate || p->phase == zub_spec::Lifecycle::WillTerminate;
            did_exit = did_exit || (will_terminate && p->phase == zub_spec::Lifecycle::DidExit);
        }
    }
    EXPECT_TRUE(will_terminate);
    EXPECT_TRUE(did_exit);
    // What the launch sequence does when the run routine returns.
    zub_base::log::set_max_level(zub_base::log::LevelFilter::Info);
    zub_core::lifecycle::log_exit_line();
    EXPECT_TRUE(log.any("Clean exit for "));
}

TEST(RunRoutine, DarkThemeFromTheEnvironment)
{
    ::setenv("ZUB_THEME", "dark", 1);
    Gtk gtk;
    bool dark = false;
    zub_geometry::Color background {};
    zub_spec::WindowOptions options;
    options.width = 560;
    options.height = 600;
    std::optional<demo::Demo> d;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle& root) {
        dark = tk.dark_mode();
        background = tk.system_color(zub_spec::SystemColor::WindowBackground);
        d = demo::build(gtk, root);
        demo::layout(gtk, *d, options.width);
        gtk.post([&, root] {
            [&] {
                ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(root)); }));
                ASSERT_TRUE(testing::wait_for_frame(widget(root)));
                EXPECT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/demo-window-dark.png"));
            }();
            gtk.quit_app();
        });
    });
    ::unsetenv("ZUB_THEME");
    EXPECT_TRUE(dark);
    EXPECT_LT(background.r + background.g + background.b, 1.5);
}

// The backend is made before logging is set up: a line written then would be
// lost, so the renderer it chose is told when its loop starts.
TEST(RunRoutine, LogsTheRendererItChoseWhenTheLoopStarts)
{
    const char* set = std::getenv("GSK_RENDERER");
    std::optional<std::string> before = set ? std::optional<std::string>(set) : std::nullopt;
    ::unsetenv("GSK_RENDERER"); // the test display's GL is Mesa's software rasteriser
    LogLines log;
    {
        Gtk gtk;
        EXPECT_FALSE(log.any("windows draw with cairo")) << "nothing is logged before logging runs";
        zub_spec::WindowOptions options;
        options.hidden = true;
        testing::RunDeadline deadline(gtk, 90s);
        gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle&) { tk.quit_app(); });
    }
    EXPECT_TRUE(log.any("zub_toolkit_gtk::render: GL is drawn in software here (llvmpipe"));
    EXPECT_TRUE(log.any("windows draw with cairo; GSK_RENDERER=gl keeps GL"));
    if (before)
        ::setenv("GSK_RENDERER", before->c_str(), 1);
    else
        ::unsetenv("GSK_RENDERER");
}

TEST(RunRoutine, ThemeNamesOtherThanLightAndDarkChangeNothing)
{
    ::setenv("ZUB_THEME", "Dark", 1);
    Gtk gtk;
    bool dark = true;
    zub_spec::WindowOptions options;
    options.hidden = true;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle&) {
        dark = tk.dark_mode();
        tk.quit_app();
    });
    ::unsetenv("ZUB_THEME");
    EXPECT_FALSE(dark);
}

TEST(RunRoutine, DumpLogsTheWidgetTreeWithoutSecureText)
{
    ::setenv("ZUB_DUMP", "", 1);
    LogLines log;
    Gtk gtk;
    zub_spec::WindowOptions options;
    options.width = 480;
    options.height = 520;
    std::optional<demo::Demo> d;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit&, const zub_spec::Handle& root) {
        d = demo::build(gtk, root);
        demo::layout(gtk, *d, options.width);
        // The dump comes about two seconds after the launch; a loaded machine may take longer.
        gtk.post_delayed(1900, [&] {
            pump_until([&] { return log.any("ZubFlipped"); }, 20s);
            gtk.quit_app();
        });
    });
    ::unsetenv("ZUB_DUMP");
    std::string dump;
    for (const auto& l : log.lines)
        if (l.find("ZubFlipped") != std::string::npos)
            dump = l;
    ASSERT_FALSE(dump.empty());
    EXPECT_NE(dump.find("GtkLabel"), std::string::npos);
    EXPECT_NE(dump.find("\"Zub on GTK\""), std::string::npos);
    EXPECT_NE(dump.find("(secure)"), std::string::npos);
    EXPECT_EQ(dump.find("hunter2"), std::string::npos);
}

TEST(MainFrame, KeptTextsReadBackAndOthersAreRefused)
{
    struct Case {
        std::string_view text;
        std::optional<ContentSize> size;
    };
    const Case cases[] = {
        { "640 420", ContentSize { 640, 420 } },
        { "1 1", ContentSize { 1, 1 } },
        { "0 420", std::nullopt },
        { "640 -2", std::nullopt },
        { "640x420", std::nullopt },
        { "640 420 ", std::nullopt },
        { "", std::nullopt },
        { "640.5 420", std::nullopt },
        { "99999999999 4", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_main_frame(c.text), c.size) << c.text;
    EXPECT_EQ(parse_main_frame(format_main_frame({ 801, 633 })), (ContentSize { 801, 633 }));
    // Within the monitor it shows on.
    EXPECT_EQ(clamp_to({ 3000, 500 }, GdkRectangle { 0, 0, 1280, 1024 }), (ContentSize { 1280, 500 }));
    EXPECT_EQ(clamp_to({ 300, 2000 }, GdkRectangle { 0, 0, 1280, 1024 }), (ContentSize { 300, 1024 }));
}

// The content's size when the window's frame clock first painted; the frame
// clock comes with the surface, when the window is realised.
struct FirstPaint {
    GtkWidget* root = nullptr;
    std::optional<std::pair<int, int>> size;

    static void on_realize(GtkWidget* window, gpointer data)
    {
        g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(&FirstPaint::on_paint), data);
    }
    static void on_paint(GdkFrameClock*, gpointer data)
    {
        auto* seen = static_cast<FirstPaint*>(data);
        if (!seen->size)
            seen->size = std::pair { gtk_widget_get_width(seen->root), gtk_widget_get_height(seen->root) };
    }
};

// The size asked for is the content's, below whatever bars the window shows:
// the window's first frame already has it, rather than a second one after
// the bars were seen.
TEST(RunRoutine, TheFirstFrameShowsTheContentAtItsAskedSize)
{
    // A sized run: no kept frame of another test comes back instead.
    zub_base::testing::ScopedEnv sized("ZUB_WINDOW", "520x340");
    using S = zub_spec::TitleBarStyle;
    struct Case {
        S chrome;
        const char* why;
    } cases[] = {
        { S::Standard, "a title bar and the menu bar above the content" },
        { S::FullSize, "the content under an overlaid title, the menu bar above" },
        { S::Frameless, "no decorations, the menu bar above" },
    };
    for (const auto& c : cases) {
        zub_spec::WindowOptions options;
        options.title = "First frame";
        options.width = 520;
        options.height = 340;
        options.chrome = c.chrome;
        FirstPaint watch;
        Gtk gtk;
        testing::App app;
        app.run(
            gtk, options,
            [&](Gtk&) {
                watch.root = widget(app.root);
                g_signal_connect_data(app.window(), "realize", G_CALLBACK(&FirstPaint::on_realize), &watch, nullptr,
                                      G_CONNECT_AFTER);
            },
            [&](Gtk&) {
                ASSERT_TRUE(watch.size.has_value()) << c.why;
                EXPECT_EQ(*watch.size, (std::pair { 520, 340 }))
                    << c.why << ": first painted at " << watch.size->first << " × " << watch.size->second;
                EXPECT_EQ(std::pair(gtk_widget_get_width(widget(app.root)), gtk_widget_get_height(widget(app.root))),
                          (std::pair { 520, 340 }))
                    << c.why;
                if (c.chrome == S::Standard) {
                    ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/first-frame-standard.png"));
                }
            });
        ASSERT_TRUE(app.ran) << c.why;
    }
}

// Quit and start again: the main window comes back at the size it was left
// at, unless the run is scripted or sized.
TEST(MainFrame, TheMainWindowComesBackAtTheSizeItWasLeftAt)
{
    zub_base::testing::ScopedEnv script("ZUB_SCRIPT", nullptr);
    zub_base::testing::ScopedEnv sized("ZUB_WINDOW", nullptr);
    zub_spec::WindowOptions options;
    options.title = "Frames";
    options.width = 400;
    options.height = 300;
    auto content = [](const testing::App& app) {
        return std::pair { gtk_widget_get_width(widget(app.root)), gtk_widget_get_height(widget(app.root)) };
    };
    auto kept_on_disk = [] {
        zub_part_preferences::FileStore fresh(zub_part_preferences::FileStore::native().path());
        return fresh.get(MAIN_FRAME_KEY);
    };
    {
        Gtk gtk;
        testing::App app;
        app.run(gtk, options, nullptr, [&](Gtk& g) {
            EXPECT_TRUE(pump_until([&] { return content(app) == std::pair { 400, 300 }; }));
            // The user's resize, as the window manager would make it.
            g.apply_window(app.root,
                           zub_spec::WindowSetting { zub_spec::WindowSetting::PlaceFrame {
                               std::nullopt, zub_spec::WindowSize { 640, 420 } } });
            EXPECT_TRUE(pump_until([&] { return content(app) == std::pair { 640, 420 }; }));
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/main-frame-resized.png"));
        });
        ASSERT_TRUE(app.ran);
    }
    EXPECT_EQ(kept_on_disk(), "640 420");
    {
        Gtk gtk;
        testing::App app;
        app.run(gtk, options, nullptr, [&](Gtk&) {
            EXPECT_TRUE(pump_until([&] {
                return content(app) == std::pair { 640, 420 };
            })) << content(app).first
                << " × " << content(app).second;
            ASSERT_TRUE(testing::save_screen_png(ZUB_GTK_SHOT_DIR "/main-frame-restored.png"));
        });
        ASSERT_TRUE(app.ran);
    }
    // Sized by ZUB_WINDOW (the launch turns it into the options' size): that
    // size, and nothing is kept. Placement is the window manager's.
    {
        zub_base::testing::ScopedEnv window("ZUB_WINDOW", "500x350");
        zub_spec::WindowOptions sized_options = options;
        sized_options.width = 500;
        sized_options.height = 350;
        Gtk gtk;
        testing::App app;
        app.run(gtk, sized_options, nullptr, [&](Gtk& g) {
            EXPECT_TRUE(pump_until([&] {
                return content(app) == std::pair { 500, 350 };
            })) << content(app).first
                << " × " << content(app).second;
            g.apply_window(app.root,
                           zub_spec::WindowSetting { zub_spec::WindowSetting::PlaceFrame {
                               std::nullopt, zub_spec::WindowSize { 520, 360 } } });
            EXPECT_TRUE(pump_until([&] { return content(app) == std::pair { 520, 360 }; }));
        });
        ASSERT_TRUE(app.ran);
    }
    EXPECT_EQ(kept_on_disk(), "640 420");
    // A scripted run, even with an empty value, neither.
    {
        zub_base::testing::ScopedEnv scripted("ZUB_SCRIPT", "");
        Gtk gtk;
        testing::App app;
        app.run(gtk, options, nullptr, [&](Gtk&) {
            EXPECT_TRUE(pump_until([&] {
                return content(app) == std::pair { 400, 300 };
            })) << content(app).first
                << " × " << content(app).second;
        });
        ASSERT_TRUE(app.ran);
    }
}

TEST(RunRoutine, KeepRunningHoldsTheApplicationAfterTheMainWindowCloses)
{
    Gtk gtk;
    std::vector<Recorded> events;
    zub_spec::WindowOptions options;
    bool still_running = false;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit& tk, const zub_spec::Handle& root) {
        tk.set_event_sink([&](zub_spec::NodeId n, zub_spec::Event e) { events.push_back({ n, std::move(e) }); });
        tk.set_keep_running(true);
        gtk.post([&, root] { testing::step_or_quit(gtk, [&] {
            ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(root)); }));
            gtk_window_close(GTK_WINDOW(gtk_widget_get_ancestor(widget(root), GTK_TYPE_WINDOW)));
            gtk.post_delayed(300, [&] {
                still_running = true;
                gtk.set_keep_running(false);
                gtk.quit_app();
            });
        }); });
    });
    EXPECT_TRUE(still_running);
    bool closing = false;
    for (const auto& r : events)
        closing = closing || (r.event.is<zub_spec::events::WindowClosing>() && r.node.is_none());
    EXPECT_TRUE(closing);
}

TEST(RunRoutine, PostedJobsRunOnTheMainThreadInOrderAndAfterTheirDelay)
{
    Gtk gtk;
    std::vector<int> order;
    std::thread::id main_id = std::this_thread::get_id();
    bool on_main = true;
    zub_spec::WindowOptions options;
    options.hidden = true;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration delayed_after {};
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit&, const zub_spec::Handle&) {
        std::thread([&] {
            gtk.post([&] { order.push_back(1); on_main = on_main && std::this_thread::get_id() == main_id; });
            gtk.post([&] { order.push_back(2); });
            gtk.post_delayed(250, [&] {
                delayed_after = std::chrono::steady_clock::now() - start;
                order.push_back(3);
                on_main = on_main && std::this_thread::get_id() == main_id;
                gtk.quit_app();
            });
        }).join();
    });
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(on_main);
    EXPECT_GE(delayed_after, 250ms);
}

// Under the address sanitizer malloc is its own: the C library's heap holds
// next to nothing, freed blocks wait in its quarantine, and only what the
// toolkit asked of malloc can be checked there, not what malloc gave back.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MALLOC_IS_THE_C_LIBRARYS = false;
#elif defined(__has_feature)
constexpr bool MALLOC_IS_THE_C_LIBRARYS = !__has_feature(address_sanitizer);
#else
constexpr bool MALLOC_IS_THE_C_LIBRARYS = true;
#endif

constexpr int MIB = 1024 * 1024;

// Resident kibibytes of the main heap (the program's brk area).
long heap_kib()
{
    std::ifstream smaps("/proc/self/smaps");
    bool in_heap = false;
    for (std::string line; std::getline(smaps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos)
            in_heap = line.ends_with("[heap]");
        else if (in_heap && line.starts_with("Rss:"))
            return std::stol(line.substr(4));
    }
    return 0;
}

TEST(RunRoutine, AWindowThatStopsPaintingGivesTheFreedHeapBack)
{
    Gtk gtk;
    zub_spec::WindowOptions options;
    options.width = 480;
    options.height = 520;
    std::optional<demo::Demo> d;
    long filled = 0;
    long settled = 0;
    heap::Asked painted;
    heap::Asked quiet;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit&, const zub_spec::Handle& root) {
        d = demo::build(gtk, root);
        demo::layout(gtk, *d, options.width);
        gtk.post([&, root] {
            [&] {
                ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(root)); }));
                ASSERT_TRUE(testing::wait_for_frame(widget(root)));
                // 32 MiB in small pieces, freed but for one past them, which
                // keeps malloc from giving the top of the heap back by itself.
                std::vector<void*> pieces;
                for (int i = 0; i < 32 * 1024; ++i) {
                    pieces.push_back(std::malloc(1000));
                    std::memset(pieces.back(), 1, 1000);
                }
                void* last = std::malloc(1000);
                asm volatile("" : : "r"(last) : "memory");
                for (void* p : pieces)
                    std::free(p);
                filled = heap_kib();
                gtk_widget_queue_draw(widget(root));
                painted = heap::asked();
                pump_until(
                    [&] {
                        return heap::asked().trims > painted.trims
                            && (!MALLOC_IS_THE_C_LIBRARYS || heap_kib() < filled - 16 * 1024);
                    },
                    30s);
                quiet = heap::asked();
                settled = heap_kib();
                std::free(last);
            }();
            gtk.quit_app();
        });
    });
    EXPECT_GT(quiet.trims, painted.trims) << "the window painted and went quiet, and the heap was not trimmed";
    EXPECT_LT(quiet.trim_threshold, 16 * MIB) << "the quiet window left the heap holding what frames free";
    if (!MALLOC_IS_THE_C_LIBRARYS)
        return;
    EXPECT_GT(filled, 32 * 1024);
    EXPECT_LT(settled, filled - 16 * 1024) << "the heap held " << filled << " KiB and then " << settled << " KiB";
}

// How much more malloc holds in blocks mapped on their own while a touched
// block of `bytes` lives.
std::size_t mapped_for(std::size_t bytes)
{
    std::size_t before = mallinfo2().hblkhd;
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    asm volatile("" : : "r"(block) : "memory"); // kept, not optimised away
    std::size_t during = mallinfo2().hblkhd;
    std::free(block);
    return during > before ? during - before : 0;
}

// The images a frame makes and drops come from the heap while it paints, and
// the heap keeps their pages for the next frame: a burst of frames does not
// fault them in afresh each time. Blocks made between frames are mapped on
// their own, and the quiet trim gives the frames' pages back.
TEST(RunRoutine, AFrameBurstKeepsTheImagesItsFramesDropped)
{
    constexpr std::size_t IMAGE = std::size_t { 4 } << 20;
    Gtk gtk;
    zub_spec::WindowOptions options;
    options.width = 480;
    options.height = 520;
    std::optional<demo::Demo> d;
    // What a block made while the frame painted took, and what the toolkit had asked of malloc then.
    struct InFrame {
        std::optional<std::size_t> mapped;
        heap::Asked asked;
    } in_frame;
    std::size_t outside = 0;
    heap::Asked between_frames;
    heap::Asked quiet;
    long before = 0;
    long held = 0;
    long settled = 0;
    testing::RunDeadline deadline(gtk, 90s);
    gtk.run(gtk, options, [&](zub_spec::Toolkit&, const zub_spec::Handle& root) {
        d = demo::build(gtk, root);
        demo::layout(gtk, *d, options.width);
        gtk.post([&, root] {
            [&] {
                ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(widget(root)); }));
                ASSERT_TRUE(testing::wait_for_frame(widget(root)));
                ::malloc_trim(0);
                before = heap_kib();
                GdkFrameClock* clock = gtk_widget_get_frame_clock(widget(root));
                auto on_paint = +[](GdkFrameClock*, gpointer data) {
                    auto* seen = static_cast<InFrame*>(data);
                    if (!seen->mapped) {
                        seen->asked = heap::asked();
                        seen->mapped = mapped_for(IMAGE);
                    }
                };
                gulong id = g_signal_connect(clock, "paint", G_CALLBACK(on_paint), &in_frame);
                gtk_widget_queue_draw(widget(root));
                pump_until([&] { return in_frame.mapped.has_value(); });
                g_signal_handler_disconnect(clock, id);
                // A free large enough to make malloc look at the top of the heap.
                void* between = std::malloc(100 * 1024);
                asm volatile("" : : "r"(between) : "memory");
                std::free(between);
                held = heap_kib();
                between_frames = heap::asked();
                // On a thread and between frames: mapped on its own.
                std::thread([&] { outside = mapped_for(IMAGE); }).join();
                pump_until(
                    [&] {
                        return heap::asked().trims > between_frames.trims
                            && (!MALLOC_IS_THE_C_LIBRARYS || heap_kib() < held - 2 * 1024);
                    },
                    30s);
                quiet = heap::asked();
                settled = heap_kib();
            }();
            gtk.quit_app();
        });
    });
    ASSERT_TRUE(in_frame.mapped) << "the window never painted";
    constexpr int IMAGE_BYTES = static_cast<int>(IMAGE);
    EXPECT_GT(in_frame.asked.mmap_threshold, IMAGE_BYTES) << "while a frame paints its images come from the heap";
    EXPECT_GT(in_frame.asked.trim_threshold, IMAGE_BYTES) << "while frames paint the heap keeps their pages";
    EXPECT_GT(between_frames.mmap_threshold, 0);
    EXPECT_LT(between_frames.mmap_threshold, IMAGE_BYTES) << "between frames an image is mapped on its own";
    EXPECT_GT(quiet.trims, between_frames.trims) << "the quiet window was not trimmed";
    EXPECT_LT(quiet.trim_threshold, IMAGE_BYTES) << "the quiet window left the heap keeping what frames free";
    if (!MALLOC_IS_THE_C_LIBRARYS)
        return;
    EXPECT_LT(*in_frame.mapped, IMAGE / 4) << "a block made while the frame painted was mapped on its own";
    EXPECT_GE(held, before + 3 * static_cast<long>(IMAGE / 1024) / 4)
        << "the heap gave the frame's pages back at once: " << before << " KiB, then " << held << " KiB";
    EXPECT_GE(outside, IMAGE) << "a block made after the frame came from an arena";
    EXPECT_LT(settled, held - 2 * 1024) << "the quiet window kept the frame's pages: " << settled << " KiB";
}

// Resident kibibytes of the whole process.
long resident_kib()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Page images are freed and made again at other sizes, often off the main
// thread, whose arena the quiet trim cannot shrink.
TEST(RunRoutine, LargeBlocksFreedOnAThreadLeaveNoPagesBehind)
{
    Gtk gtk;
    heap::Asked asked = heap::asked();
    EXPECT_GT(asked.mmap_threshold, 0) << "the toolkit leaves malloc to raise the size it maps blocks at";
    EXPECT_LT(asked.mmap_threshold, 4 * MIB) << "a page image is carved from the heap";
    if (!MALLOC_IS_THE_C_LIBRARYS)
        return;
    long held = 0;
    long after = 0;
    std::thread([&] {
        auto touched = [](std::size_t bytes) {
            void* p = std::malloc(bytes);
            std::memset(p, 1, bytes);
            asm volatile("" : : "r"(p) : "memory");
            return p;
        };
        // The larger block first: freeing it is what would have malloc
        // carve the smaller one from the arena.
        std::free(touched(std::size_t { 6 } << 20));
        void* image = touched(std::size_t { 4 } << 20);
        held = resident_kib();
        std::free(image);
        after = resident_kib();
    }).join();
    EXPECT_LT(after, held - 3 * 1024) << "resident " << held << " KiB with the block and " << after << " KiB after";
}

} // namespace
} // namespace zub_toolkit_gtk
