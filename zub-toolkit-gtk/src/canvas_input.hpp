#pragma once

// A canvas's own input: it takes the focus on a press and reports focus
// changes; it reports keys when its node handles them, and with a node that
// takes typed text it is an input method client whose commits become key
// events. Gestures, hover and pans come from enable_gesture.

#include <optional>
#include <string>

#include "internal.hpp"

namespace zub_toolkit_gtk {

void canvas_attach_input(GtkWidget* canvas, zub_spec::NodeId node);
// The text an input method is composing in the canvas; none when nothing is.
std::optional<std::string> canvas_marked_text(GtkWidget* canvas);

} // namespace zub_toolkit_gtk
