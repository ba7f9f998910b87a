#pragma once

// Pickers of one text option: a drop-down, a row of linked toggle buttons
// (segmented) or a column of radio buttons, reporting the chosen index.

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "internal.hpp"

namespace zub_toolkit_gtk {

GtkWidget* make_picker(const zub_spec::props::PickerProps& props, zub_spec::NodeId node);
void picker_update(GtkWidget* picker, const std::any& patch);
zub_geometry::Size picker_measure(GtkWidget* picker);

struct PickerReading {
    std::optional<std::string> title; // the selected option's
    std::optional<bool> enabled; // none when the radio buttons differ
};
// None for a widget that is no picker.
std::optional<PickerReading> picker_reading(GtkWidget* widget);

// The pop-up's entries in menu order, an empty entry for each separator.
std::vector<std::string> picker_menu(GtkWidget* picker);
// The segment or radio buttons, in order; empty for a pop-up.
std::vector<GtkWidget*> picker_buttons(GtkWidget* picker);

} // namespace zub_toolkit_gtk
