#pragma once

// What tests see of an open presentation.

#include <optional>

#include "state.hpp"

namespace zub_toolkit_gtk {

struct PresentedWindow {
    GObject* object; // the dialog or the native file chooser
    GtkWindow* window; // the dialog's window; null for a file chooser
    GtkWindow* host; // the backend window it belongs to
};
std::optional<PresentedWindow> presented_window(std::uint64_t presentation);

} // namespace zub_toolkit_gtk
