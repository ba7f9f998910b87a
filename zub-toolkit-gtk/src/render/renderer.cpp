#include "render/renderer.hpp"

#include <cstdlib>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_toolkit_gtk/gtk.hpp>

// Xlib's macros (None, Status) clash with names above: included last.
#include <epoxy/glx.h>
#include <gdk/x11/gdkx.h>

namespace zub_toolkit_gtk {

const std::optional<std::string>& software_gl()
{
    // Asked once: a GL context costs a few milliseconds to make.
    static const std::optional<std::string> none;
    static std::optional<std::optional<std::string>> known;
    if (!known) {
        if (!gdk_display_get_default())
            return none; // not known before GTK has a display: asked again then
        auto renderer = render::gl_renderer();
        known.emplace(renderer && render::is_software_gl(*renderer) ? renderer : std::nullopt);
    }
    return *known;
}

} // namespace zub_toolkit_gtk

namespace zub_toolkit_gtk::render {

namespace {

constexpr std::string_view TARGET = "zub_toolkit_gtk::render";

} // namespace

bool is_software_gl(std::string_view gl_renderer)
{
    std::string lower = zub_base::ascii::lower(gl_renderer);
    for (std::string_view name : { "llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast" })
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

std::optional<std::string> queried_gl_renderer()
{
    GdkDisplay* display = gdk_display_get_default();
    int major = 0;
    int minor = 0;
    if (!display || !GDK_IS_X11_DISPLAY(display) || !gdk_display_prepare_gl(display, nullptr)
        || !gdk_x11_display_get_glx_version(display, &major, &minor))
        return std::nullopt;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    int screen = gdk_x11_screen_get_screen_number(gdk_x11_display_get_screen(display));
    if (!epoxy_has_glx_extension(xdisplay, screen, "GLX_MESA_query_renderer"))
        return std::nullopt;
    const char* name = glXQueryRendererStringMESA(xdisplay, screen, 0, GLX_RENDERER_DEVICE_ID_MESA);
    if (!name)
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> context_gl_renderer()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    auto context = zub_base::adopt_object(gdk_display_create_gl_context(display, nullptr));
    if (!context || !gdk_gl_context_realize(context.get(), nullptr))
        return std::nullopt;
    gdk_gl_context_make_current(context.get());
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::optional<std::string> out;
    if (name)
        out = name;
    gdk_gl_context_clear_current();
    return out;
}

std::optional<std::string> gl_renderer()
{
    if (auto name = queried_gl_renderer())
        return name;
    return context_gl_renderer();
}

std::optional<Choice> choose_renderer()
{
    if (zub_base::env::get("GSK_RENDERER"))
        return std::nullopt;
    const auto& renderer = zub_toolkit_gtk::software_gl();
    if (!renderer)
        return std::nullopt;
    // GTK reads the variable each time it makes a window's renderer.
    ::setenv("GSK_RENDERER", "cairo", 1);
    return Choice { "cairo", "GL is drawn in software here (" + *renderer + "): windows draw with cairo; GSK_RENDERER=gl keeps GL" };
}

void log_choice(std::string_view why)
{
    if (!why.empty())
        zub_base::log::write(zub_base::log::Level::Info, TARGET, why);
}

} // namespace zub_toolkit_gtk::render
