// The bar's menus held back while the application starts: GTK builds every
// menu of a shown bar at once, so they get their entries once the start's
// first frames are out, or at the first key or press.

#include "menus.hpp"
#include "menus/bar_actions.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace zub_toolkit_gtk {

using namespace detail;
using namespace bar;

namespace {

// The held menus get their entries; the bar holds nothing back from then on.
void complete(MenuState& ms)
{
    ms.holding = false;
    for (auto& [empty, menu] : std::exchange(ms.held, {}))
        for (int i = 0; i < g_menu_model_get_n_items(menu.get()); ++i) {
            auto item = zub_base::adopt_object(g_menu_item_new_from_model(menu.get(), i));
            g_menu_append_item(empty.get(), item.get());
        }
}

// The start's burst of frames is over once the window has painted nothing for
// a moment and no page of the start is still loading; a window that keeps
// painting gets its menus a while after its first frame all the same, and a
// page that never finishes holds them back no longer than a few seconds (a
// menu shown outside the window, where its input cannot build them, is not
// left empty for long).
constexpr gint64 MENUS_AFTER_QUIET_US = 300'000;
constexpr gint64 MENUS_AT_LATEST_US = 1'500'000;
constexpr gint64 MENUS_HELD_AT_LATEST_US = 4'000'000;

int& start_holds()
{
    static int holds = 0;
    return holds;
}

struct StartFrames {
    GtkApplication* application = nullptr;
    gint64 first = 0;
    gint64 last = 0;
};

// The held menus of that application, if it still holds them.
void complete_held(GtkApplication* application)
{
    MenuState& ms = menus();
    if (ms.application == application && ms.holding)
        complete(ms);
}

void complete_when_quiet(const std::shared_ptr<StartFrames>& frames, gint64 wait_us)
{
    add_timeout(static_cast<std::uint64_t>(wait_us / 1000) + 1, [frames] {
        auto wait = detail::menus_wait(frames->first, frames->last, g_get_monotonic_time(), start_holds() > 0);
        if (!wait)
            complete_held(frames->application);
        else if (menus().holding)
            complete_when_quiet(frames, *wait);
    });
}

} // namespace

std::optional<gint64> detail::menus_wait(gint64 first, gint64 last, gint64 now, bool held)
{
    gint64 quiet = MENUS_AFTER_QUIET_US - (now - last);
    gint64 latest = (held ? MENUS_HELD_AT_LATEST_US : MENUS_AT_LATEST_US) - (now - first);
    if ((quiet <= 0 && !held) || latest <= 0)
        return std::nullopt;
    // A held start looks again a quiet spell later: its page's frames come after the hold ends.
    return std::min(quiet > 0 ? quiet : MENUS_AFTER_QUIET_US, latest);
}

StartHold::StartHold() { ++start_holds(); }

StartHold::~StartHold() { --start_holds(); }

void complete_menu_bar(Gtk::State& st)
{
    auto& ms = menus(st);
    if (ms.holding)
        complete(ms);
}

void complete_menu_bar()
{
    auto& ms = menus();
    if (ms.holding)
        complete(ms);
}

void complete_menu_bar_on_input(Gtk::State& st, GtkWindow* window)
{
    if (!menus(st).holding)
        return;
    // Before GTK handles the key or the press: the bar's menu it opens is whole.
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    connect_with<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        input, "event", GConnectFlags {}, [application = st.application](GtkEventControllerLegacy*, GdkEvent* event) {
            GdkEventType type = gdk_event_get_event_type(event);
            if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
                complete_held(application);
            return gboolean { FALSE };
        });
    gtk_widget_add_controller(GTK_WIDGET(window), input);
}

void complete_menu_bar_after_start(Gtk::State& st, GtkWindow* window)
{
    auto& ms = menus(st);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    if (!ms.holding || !clock) {
        complete_menu_bar(st);
        return;
    }
    auto frames = std::make_shared<StartFrames>();
    frames->application = st.application;
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {}, [frames](GdkFrameClock*) {
        if (!menus().holding)
            return;
        frames->last = g_get_monotonic_time();
        if (frames->first == 0) {
            frames->first = frames->last;
            complete_when_quiet(frames, MENUS_AFTER_QUIET_US);
        }
    });
}

} // namespace zub_toolkit_gtk
