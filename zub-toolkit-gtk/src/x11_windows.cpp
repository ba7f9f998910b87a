// A window destroyed from outside the process on X11 (a session manager, a
// compositor that crashed, `xdotool windowclose`). GDK takes the errors that
// follow about the dead window for a fault of the program and exits; here the
// window closes the way the user closes it, and the application goes on.

#include "internal.hpp"
#include "state.hpp"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

#include <map>
#include <set>

#include <zub_base/log.hpp>

namespace zub_toolkit_gtk {

namespace {

constexpr const char* LOG_TARGET = "zub_toolkit_gtk::shell";

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// Our toplevels' X windows while they are realized, and those destroyed from
// outside, about which errors still come until GTK lets go of them.
std::map<unsigned long, const WindowRecord*>& shown()
{
    static auto* windows = new std::map<unsigned long, const WindowRecord*>();
    return *windows;
}
std::set<unsigned long>& destroyed()
{
    static auto* windows = new std::set<unsigned long>();
    return *windows;
}

ErrorHandler& gdk_handler()
{
    static ErrorHandler handler = nullptr;
    return handler;
}

int on_x_error(Display* display, XErrorEvent* error);

// GDK's traps pushed for dead windows and not popped yet; GDK restores the
// handler under a trap itself, and warns when another is set meanwhile.
int traps = 0;

// Xlib has one handler for the process, and others set theirs over ours
// (the engine's own connection does); ours goes back on top, passing on
// whatever is not about our windows.
void take_errors()
{
    ErrorHandler previous = XSetErrorHandler(on_x_error);
    if (previous && previous != on_x_error)
        gdk_handler() = previous;
}

void close_later(unsigned long xid)
{
    auto it = shown().find(xid);
    if (it == shown().end())
        return;
    const WindowRecord* record = it->second;
    shown().erase(it);
    destroyed().insert(xid);
    ZUB_WARN(LOG_TARGET, "gtk: window {:#x} was destroyed from outside; it closes", xid);
    // GDK's own trap takes what GDK asks of the dead window until it is
    // closed, should another handler have been set over ours meanwhile.
    GdkDisplay* display = record->window ? gtk_widget_get_display(GTK_WIDGET(record->window)) : nullptr;
    if (display) {
        gdk_x11_display_error_trap_push(display);
        ++traps;
    }
    // Not from inside Xlib's error handler or GDK's event dispatch.
    detail::add_idle([record, display] {
        if (live_windows().contains(record) && record->window && !record->closed)
            gtk_window_close(record->window);
        if (display) {
            // The errors about that come now, while the trap still takes them.
            XSync(GDK_DISPLAY_XDISPLAY(display), False);
            gdk_x11_display_error_trap_pop_ignored(display);
            --traps;
        }
    });
}

int on_x_error(Display* display, XErrorEvent* error)
{
    unsigned long xid = error->resourceid;
    if (destroyed().contains(xid))
        return 0;
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && shown().contains(xid)) {
        close_later(xid);
        return 0;
    }
    return gdk_handler() ? gdk_handler()(display, error) : 0;
}

gboolean on_x_event(XEvent* event)
{
    if (traps == 0)
        take_errors();
    if (event->type != DestroyNotify || event->xdestroywindow.event != event->xdestroywindow.window)
        return FALSE;
    unsigned long xid = event->xdestroywindow.window;
    if (!shown().contains(xid) && !destroyed().contains(xid))
        return FALSE; // ours, destroyed by GDK itself, or none of ours
    // An error about it may have come first. GDK would tear the surface down
    // under a window that still draws (and abort over its GL surface); the
    // close takes it down in order instead.
    close_later(xid);
    return TRUE;
}

void install(GdkDisplay* display)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // GDK set its handler when it opened the display; errors not ours go on to it.
    take_errors();
    detail::connect<gboolean(GdkX11Display*, XEvent*)>(nullptr, display, "xevent",
                                                       [](GdkX11Display*, XEvent* event) { return on_x_event(event); });
}

} // namespace

void watch_x11_window(const WindowRecord& record)
{
    GdkSurface* surface = record.window ? gtk_native_get_surface(GTK_NATIVE(record.window)) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return;
    install(gdk_surface_get_display(surface));
    shown()[gdk_x11_surface_get_xid(surface)] = &record;
}

void unwatch_x11_window(const WindowRecord& record)
{
    if (!destroyed().empty())
        take_errors();
    std::erase_if(shown(), [&](const auto& entry) { return entry.second == &record; });
}

} // namespace zub_toolkit_gtk
