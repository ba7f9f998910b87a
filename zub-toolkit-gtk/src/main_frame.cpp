// The main window's frame, remembered in the preferences store.

#include "main_frame.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_part_preferences/store.hpp>

#include <gdk/x11/gdkx.h>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

// Changes while the user drags the window's edge come many a second; the
// size is kept once they have stopped for this long.
constexpr std::uint64_t SETTLE_MS = 400;

std::optional<int> whole(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void keep(const WindowRecord& main)
{
    if (!main.normal_content)
        return;
    auto store = zub_part_preferences::typed::current_store();
    std::string text = format_main_frame({ main.normal_content->first, main.normal_content->second });
    if (store && store->get(MAIN_FRAME_KEY) != text && !store->set(MAIN_FRAME_KEY, text))
        ZUB_WARN(LOG_TARGET, "gtk: the main window's frame could not be kept");
}

std::optional<GdkRectangle> visible_area(GtkWindow* window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!display)
        return std::nullopt;
    GdkMonitor* monitor = nullptr;
    zub_base::GObjectRef<GdkMonitor> held;
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
        monitor = gdk_display_get_monitor_at_surface(display, surface);
    if (!monitor) {
        GListModel* list = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(list) == 0)
            return std::nullopt;
        held = zub_base::adopt_object(static_cast<GdkMonitor*>(g_list_model_get_item(list, 0)));
        monitor = held.get();
    }
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    if (GDK_IS_X11_MONITOR(monitor))
        gdk_x11_monitor_get_workarea(monitor, &area);
    return area;
}

} // namespace

std::optional<ContentSize> parse_main_frame(std::string_view text)
{
    auto space = text.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    auto w = whole(text.substr(0, space));
    auto h = whole(text.substr(space + 1));
    if (!w || !h || *w < 1 || *h < 1)
        return std::nullopt;
    return ContentSize { *w, *h };
}

std::string format_main_frame(ContentSize size) { return fmt::format("{} {}", size.width, size.height); }

ContentSize clamp_to(ContentSize size, const GdkRectangle& visible)
{
    return { std::clamp(size.width, 1, std::max(visible.width, 1)),
             std::clamp(size.height, 1, std::max(visible.height, 1)) };
}

bool remembers_main_frame() { return !zub_base::env::get("ZUB_SCRIPT") && !zub_base::env::get("ZUB_WINDOW"); }

bool restore_main_frame(WindowRecord& main)
{
    main.remembers_frame = remembers_main_frame();
    if (!main.remembers_frame)
        return false;
    auto store = zub_part_preferences::typed::current_store();
    auto text = store ? store->get(MAIN_FRAME_KEY) : std::nullopt;
    if (!text)
        return false;
    auto size = parse_main_frame(*text);
    if (!size) {
        ZUB_WARN(LOG_TARGET, "gtk: the main window's kept frame {:?} is no size; the window keeps its own", *text);
        return false;
    }
    // The monitor it lands on: under X11 a realised window knows it.
    gtk_widget_realize(GTK_WIDGET(main.window));
    if (auto area = visible_area(main.window))
        size = clamp_to(*size, *area);
    main.normal_content = std::pair { size->width, size->height };
    size_content(main, size->width, size->height);
    return true;
}

void main_frame_changed(WindowRecord& main, int width, int height)
{
    if (!main.remembers_frame || gtk_window_is_maximized(main.window) || gtk_window_is_fullscreen(main.window))
        return;
    main.normal_content = std::pair { width, height };
    std::uint64_t change = ++main.frame_changes;
    WindowRecord* r = &main;
    add_timeout(SETTLE_MS, [r, change] {
        if (live_windows().contains(r) && r->frame_changes == change)
            keep(*r);
    });
}

void save_main_frame(WindowRecord& main)
{
    if (main.remembers_frame)
        keep(main);
}

} // namespace zub_toolkit_gtk
