#include "render/renderer.hpp"

#include <cstdlib>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <zub_base/ascii.hpp>
#include <zub_base/env.hpp>
#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_toolkit_gtk/gtk.hpp>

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

std::optional<std::string> gl_renderer()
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
