#pragma once

// The controls this backend supplies through renderers, registered when the
// backend is made, in this order: time picker, search field, date picker,
// combo box, colour picker, stepper.

#include <optional>
#include <span>

#include <gtk/gtk.h>

#include <zub_spec/controls.hpp>
#include <zub_spec/render.hpp>

namespace zub_toolkit_gtk {

zub_spec::Renderer time_picker_renderer();
zub_spec::Renderer search_field_renderer();
zub_spec::Renderer date_picker_renderer();
zub_spec::Renderer combo_box_renderer();
zub_spec::Renderer color_picker_renderer();
zub_spec::Renderer stepper_renderer();

std::span<const zub_spec::RendererFn> control_renderers();

// What the date and time pickers show, for tests; none for another widget.
std::optional<zub_spec::ZubDate> date_picker_value(GtkWidget* view);
GtkWidget* date_picker_calendar(GtkWidget* view);
std::optional<zub_spec::ZubTime> time_picker_value(GtkWidget* view);

namespace detail {
// What a text control asks for: the proposed width, else its natural width,
// at least 120 wide and 22 high.
zub_geometry::Size text_control_size(GtkWidget* w, zub_spec::Proposal proposal);
// The measure of a text control's renderer, with a default size before its widget exists.
zub_geometry::Size measure_text_control(zub_spec::Toolkit&, const zub_spec::Handle& view, zub_spec::Proposal proposal);
// A control's release: its widget stops reporting to its node.
void forget_control(zub_spec::Toolkit&, const zub_spec::Handle& view);
} // namespace detail

} // namespace zub_toolkit_gtk
