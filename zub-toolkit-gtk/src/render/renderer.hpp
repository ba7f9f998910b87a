#pragma once

// Which of GTK's renderers draws the windows. GTK picks its GL renderer
// wherever GL exists, also when GL is a software rasteriser, where drawing
// the chrome costs many times what the cairo renderer spends on the same
// frames. Chosen once, before the first window is realised.

#include <optional>
#include <string>
#include <string_view>

namespace zub_toolkit_gtk::render {

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU.
bool is_software_gl(std::string_view gl_renderer);

// The GL_RENDERER string of the default display's GL, or none without GL.
std::optional<std::string> gl_renderer();

// Outside an explicit GSK_RENDERER, makes software GL draw with cairo, and
// logs the choice. Answers the renderer chosen, or none when GTK's own
// choice stands.
std::optional<std::string> choose_renderer();

} // namespace zub_toolkit_gtk::render
