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
// Asked of GLX where GDK draws with it and Mesa answers without a context;
// read through a GL context made for the purpose otherwise.
std::optional<std::string> gl_renderer();
// The two ways: each answers none where it cannot tell.
std::optional<std::string> queried_gl_renderer();
std::optional<std::string> context_gl_renderer();

struct Choice {
    std::string renderer;
    std::string why; // a line for the log
};

// Outside an explicit GSK_RENDERER, makes software GL draw with cairo.
// Answers the choice, or none when GTK's own choice stands. It is made
// before logging runs, so the caller logs it once it does.
std::optional<Choice> choose_renderer();

// Logs why the renderer was chosen (at info), where it was.
void log_choice(std::string_view why);

} // namespace zub_toolkit_gtk::render
