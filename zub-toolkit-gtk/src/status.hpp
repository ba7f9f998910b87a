#pragma once

// What the application would show outside its windows: status items, the
// dock menu, badge and progress, dock visibility and the last share request.
// GTK has none of these, so the backend keeps the state the framework set,
// in the form the platforms that have them show it, to be read back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zub_geometry/geometry.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/shell.hpp>

namespace zub_toolkit_gtk {

struct ShownStatusItem {
    zub_spec::StatusItemSpec spec;
    // The image in points: the raster's display size, else 18 × 18 for an
    // icon, none without either.
    std::optional<zub_geometry::Size> image_size;
    // Without an action the menu opens on any click; with one a click runs it.
    bool menu_on_click = false;
    std::uint64_t configured = 0; // times the item was (re)configured
};

// In the order the items were first shown.
std::vector<ShownStatusItem> shown_status_items();
// None when the application set no dock menu (or an empty one).
std::optional<std::vector<zub_spec::MenuItem>> dock_menu();
std::optional<std::string> dock_badge();

struct DockProgress {
    bool indeterminate = false;
    double value = 0; // 0 … 1
};
std::optional<DockProgress> dock_progress();
bool dock_visible();
// The last share request that named a valid address while a window was open.
std::optional<zub_spec::ShareSpec> last_share();

} // namespace zub_toolkit_gtk
