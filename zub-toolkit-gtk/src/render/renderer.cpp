#include "render/renderer.hpp"

#include <cstdlib>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>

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

std::optional<std::string> gl_renderer()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return std::nullopt;
    GError* error = nullptr;
    auto context = zub_base::adopt_object(gdk_display_create_gl_context(display, &error));
    if (!context || !gdk_gl_context_realize(context.get(), &error)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    gdk_gl_context_make_current(context.get());
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::optional<std::string> out;
    if (name)
        out = name;
    gdk_gl_context_clear_current();
    return out;
}

std::optional<Choice> choose_renderer()
{
    if (zub_base::env::get("GSK_RENDERER"))
        return std::nullopt;
    auto renderer = gl_renderer();
    if (!renderer || !is_software_gl(*renderer))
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
