// The backend's spine: capabilities, key naming, the event sink, placeholders,
// creation on the main thread only, and the panic guard around callbacks.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <zub_base/log.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/props.hpp>
#include <zub_toolkit_gtk/gtk.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace zub_toolkit_gtk {
namespace {

using zub_spec::Cap;
using zub_spec::Support;

struct LogLines {
    std::vector<std::string> lines;
    zub_base::log::Observer observer { [this](const zub_base::log::Record& r) {
        lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    } };
    std::size_t count(std::string_view needle) const
    {
        std::size_t n = 0;
        for (const auto& l : lines)
            n += l.find(needle) != std::string::npos;
        return n;
    }
};

TEST(Capabilities, TheDecidedTableForGtk)
{
    std::size_t native = 0, emulated = 0, unsupported = 0;
    for (std::size_t i = 0; i < zub_spec::CAP_COUNT; ++i) {
        switch (capability_answer(static_cast<Cap>(i))) {
        case Support::Native: ++native; break;
        case Support::Emulated: ++emulated; break;
        case Support::Unsupported: ++unsupported; break;
        }
    }
    EXPECT_EQ(native, 57u);
    EXPECT_EQ(emulated, 7u);
    EXPECT_EQ(unsupported, 27u);
    struct Case {
        Cap cap;
        Support answer;
    };
    for (auto c : { Case { Cap::Pager, Support::Emulated },
                    Case { Cap::Cover, Support::Emulated },
                    Case { Cap::NavHeader, Support::Unsupported },
                    Case { Cap::ColorPicker, Support::Native },
                    Case { Cap::PullRefreshGesture, Support::Unsupported },
                    Case { Cap::ListSwipeActions, Support::Emulated },
                    Case { Cap::CoverSheet, Support::Unsupported },
                    Case { Cap::TextSpellCheck, Support::Unsupported },
                    Case { Cap::Announce, Support::Unsupported },
                    Case { Cap::WindowTabbing, Support::Unsupported },
                    Case { Cap::WindowPosition, Support::Unsupported },
                    Case { Cap::TransparentWindow, Support::Unsupported },
                    Case { Cap::ShareActions, Support::Unsupported },
                    Case { Cap::FramelessWindow, Support::Native },
                    Case { Cap::Monitors, Support::Native },
                    Case { Cap::ListSections, Support::Native },
                    Case { Cap::Animation, Support::Native },
                    Case { Cap::StatusItem, Support::Emulated },
                    Case { Cap::AppBadgeCount, Support::Emulated },
                    Case { Cap::AppProgress, Support::Emulated },
                    Case { Cap::AppBadgeText, Support::Unsupported },
                    Case { Cap::DockMenu, Support::Unsupported } })
        EXPECT_EQ(capability_answer(c.cap), c.answer) << zub_spec::debug_text(c.cap);
}

TEST(Keys, NamedKeysModifiersAndThePlainViewRule)
{
    struct Named {
        guint keyval;
        const char* name;
    };
    for (auto n : { Named { GDK_KEY_Return, "Enter" }, Named { GDK_KEY_KP_Enter, "Enter" }, Named { GDK_KEY_Tab, "Tab" },
                    Named { GDK_KEY_ISO_Left_Tab, "Tab" }, Named { GDK_KEY_BackSpace, "Backspace" },
                    Named { GDK_KEY_Delete, "Delete" }, Named { GDK_KEY_Escape, "Escape" }, Named { GDK_KEY_Home, "Home" },
                    Named { GDK_KEY_Page_Down, "PageDown" }, Named { GDK_KEY_Left, "ArrowLeft" },
                    Named { GDK_KEY_Up, "ArrowUp" }, Named { GDK_KEY_F1, "F1" }, Named { GDK_KEY_F12, "F12" } })
        EXPECT_EQ(named_key(n.keyval), std::optional<std::string_view>(n.name)) << n.name;
    EXPECT_EQ(named_key(GDK_KEY_F13), std::nullopt);
    EXPECT_EQ(named_key(GDK_KEY_a), std::nullopt);

    EXPECT_EQ(modifier_bits(GDK_SHIFT_MASK), 1);
    EXPECT_EQ(modifier_bits(GDK_CONTROL_MASK), 2); // Ctrl stands for Command
    EXPECT_EQ(modifier_bits(GDK_ALT_MASK), 4); // Alt for Option
    EXPECT_EQ(modifier_bits(GDK_SUPER_MASK), 8); // Super for Control
    EXPECT_EQ(modifier_bits(GDK_SHIFT_MASK | GDK_CONTROL_MASK), 3);
    EXPECT_EQ(modifier_bits(GDK_BUTTON1_MASK), 0);

    EXPECT_EQ(key_name(GDK_KEY_Left, GDK_CONTROL_MASK | GDK_SHIFT_MASK), "ArrowLeft");
    EXPECT_EQ(key_name(GDK_KEY_7, 0), "7");
    EXPECT_EQ(key_name(GDK_KEY_KP_7, 0), "7");
    EXPECT_EQ(key_name(GDK_KEY_7, GDK_CONTROL_MASK), std::nullopt);
    EXPECT_EQ(key_name(GDK_KEY_7, GDK_SHIFT_MASK), "7");
    EXPECT_EQ(key_name(GDK_KEY_a, 0), std::nullopt);
    EXPECT_EQ(key_name(GDK_KEY_Return, 0), std::nullopt);
}

TEST(Keys, ShortcutTextsInGtksForm)
{
    zub_spec::Shortcut t = zub_spec::Shortcut::primary("t");
    EXPECT_EQ(shortcut_text(t), "Ctrl+T");
    zub_spec::Shortcut z = zub_spec::Shortcut::primary("z");
    z.shift = true;
    EXPECT_EQ(shortcut_text(z), "Shift+Ctrl+Z");
    zub_spec::Shortcut tab { "Tab", false, false, true, true };
    EXPECT_EQ(shortcut_text(tab), "Alt+Super+Tab");
    EXPECT_EQ(shortcut_text(zub_spec::Shortcut { "", true }), "");
}

TEST(EventSink, DeliversOnceReentersAndIsReplaced)
{
    Gtk gtk;
    emit(zub_spec::NodeId::from_parts(1, 1), zub_spec::events::Pressed {}); // no sink: dropped
    std::vector<std::pair<std::uint64_t, std::size_t>> first, second;
    gtk.set_event_sink([&](zub_spec::NodeId n, zub_spec::Event e) {
        first.emplace_back(n.value, e.index());
        if (n.index() == 2) {
            emit(zub_spec::NodeId::from_parts(1, 3), zub_spec::events::Submitted {});
            gtk.set_event_sink([&](zub_spec::NodeId m, zub_spec::Event f) { second.emplace_back(m.value, f.index()); });
        }
    });
    emit(zub_spec::NodeId::from_parts(1, 1), zub_spec::events::Pressed {});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, zub_spec::NodeId::from_parts(1, 1).value);
    EXPECT_EQ(first[0].second, 0u);
    emit(zub_spec::NodeId::from_parts(1, 2), zub_spec::events::Pressed {});
    // The inner event arrived before the outer call returned, to the sink in force then.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].first, zub_spec::NodeId::from_parts(1, 2).value);
    EXPECT_EQ(first[2].first, zub_spec::NodeId::from_parts(1, 3).value);
    emit(zub_spec::NodeId::from_parts(1, 4), zub_spec::events::Pressed {});
    EXPECT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, zub_spec::NodeId::from_parts(1, 4).value);
    gtk.set_event_sink(nullptr);
}

TEST(Realize, UnknownKindsShowTheirPlaceholderWithOneWarning)
{
    LogLines log;
    Gtk gtk;
    std::vector<zub_spec::Handle> views;
    for (std::uint32_t i = 0; i < 3; ++i)
        views.push_back(gtk.realize("zub.nowhere", std::any {}, zub_spec::NodeId::from_parts(1, i)));
    for (const auto& v : views) {
        auto* w = static_cast<GtkWidget*>(Gtk::widget(v));
        ASSERT_TRUE(GTK_IS_LABEL(w));
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w)), "\u27E8zub.nowhere\u27E9");
    }
    EXPECT_EQ(log.count("no renderer for piece kind \"zub.nowhere\""), 1u);
    // A built-in kind with a record of another type takes the same path.
    auto bad = gtk.realize("zub.label", std::any { 42 }, zub_spec::NodeId::from_parts(1, 9));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Gtk::widget(bad))), "\u27E8zub.label\u27E9");
}

TEST(Realize, RenderersMakeTheKindsTheyRegistered)
{
    Gtk gtk;
    int made = 0;
    gtk.renderers().register_renderer(zub_spec::Renderer {
        "zub.test.swatch",
        [&](zub_spec::Toolkit&, const std::any&, zub_spec::NodeId) {
            ++made;
            return gtk.realize("zub.container", std::any {}, zub_spec::NodeId::none());
        },
        nullptr,
        [](zub_spec::Toolkit&, const zub_spec::Handle&, zub_spec::Proposal) { return zub_geometry::Size { 12, 34 }; },
        nullptr });
    auto v = gtk.realize("zub.test.swatch", std::any {}, zub_spec::NodeId::from_parts(1, 1));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(gtk.measure(v, "zub.test.swatch", {}), (zub_geometry::Size { 12, 34 }));
}

TEST(BackendDeathTest, StartsOnlyOnTheMainThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { Gtk gtk; }).join(), "zub-toolkit-gtk must start on the main thread");
}

TEST(PanicGuard, APanicInASignalHandlerIsContainedAndTheNextEventWorks)
{
    LogLines log;
    Gtk gtk;
    zub_spec::props::ButtonProps p;
    p.title = "Boom";
    auto button = gtk.realize("zub.button", p, zub_spec::NodeId::from_parts(1, 5));
    int pressed = 0;
    gtk.set_event_sink([&](zub_spec::NodeId, zub_spec::Event e) {
        if (e.is<zub_spec::events::Pressed>() && ++pressed == 1)
            throw std::runtime_error("sink failed");
    });
    g_signal_emit_by_name(Gtk::widget(button), "clicked");
    g_signal_emit_by_name(Gtk::widget(button), "clicked");
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(log.count("panic contained at an FFI boundary: sink failed"), 1u);
    gtk.set_event_sink(nullptr);
}

TEST(PanicGuard, NoCallbackReachesGtkOutsideTheWrapper)
{
    // Raw connections and sources are made in one place only, where every
    // callback runs inside the guard.
    std::regex raw(R"(\b(g_signal_connect\w*|g_idle_add\w*|g_timeout_add\w*|gtk_widget_add_tick_callback)\s*\()");
    std::map<std::string, int> found;
    const std::filesystem::path root(ZUB_GTK_SOURCE_DIR);
    std::size_t nested = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        if (entry.path().parent_path() != root)
            ++nested;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), raw), end; it != end; ++it)
            found[entry.path().lexically_relative(root).generic_string() + ":" + (*it)[1].str()]++;
    }
    // The scan reads the subfolders too (lists, menus, images, render).
    EXPECT_GE(nested, 20u);
    std::map<std::string, int> expected { { "internal.hpp:g_signal_connect_data", 1 },
                                          { "view.cpp:g_idle_add_full", 1 },
                                          { "view.cpp:g_timeout_add_full", 1 },
                                          { "view.cpp:gtk_widget_add_tick_callback", 1 } };
    EXPECT_EQ(found, expected);
}

} // namespace
} // namespace zub_toolkit_gtk
