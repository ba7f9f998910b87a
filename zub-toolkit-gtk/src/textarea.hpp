#pragma once

// The multi-line text area: a GtkTextView in a GtkScrolledWindow (the node's
// view), with a placeholder shown while the text is empty.

#include <any>
#include <optional>
#include <string>

#include "internal.hpp"

namespace zub_toolkit_gtk {

GtkWidget* make_text_area(const zub_spec::props::TextAreaProps& props, zub_spec::NodeId node);
// False when the view has no text area state or the patch is of another type.
bool text_area_update(GtkWidget* scroll, const std::any& patch);
zub_geometry::Size text_area_measure(GtkWidget* scroll, std::optional<double> width);

struct TextAreaReading {
    GtkWidget* text_view = nullptr;
    GtkWidget* placeholder = nullptr;
    std::string text;
    double line_height = 0;
    bool spell_check = false;
};
std::optional<TextAreaReading> text_area_reading(GtkWidget* scroll);

} // namespace zub_toolkit_gtk
