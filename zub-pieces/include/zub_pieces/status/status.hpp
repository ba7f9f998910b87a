#pragma once

// Status items: an entry among the menu bar extras with an image or a
// title, a tool tip, a menu and a click action. `StatusItem` describes one;
// lowering turns it into the description the status-item service hands to
// the toolkit. A toolkit without status items (GTK) answers the capability
// as unsupported; the service still keeps the shown items.

#include <optional>
#include <string>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_pieces/menus/menus.hpp>
#include <zub_pieces/sources/sources.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/shell.hpp>

namespace zub_pieces::status {

class StatusItemHandle;

struct StatusItem {
    std::optional<zub_spec::Icon> image;
    std::optional<sources::TextSource> title;
    std::optional<sources::TextSource> tooltip;
    std::optional<menus::MenuSource> menu;
    // Preferred to `image` by the toolkit.
    std::optional<zub_spec::StatusImage> m_raster;
    zub_base::SharedFunction<void()> action;
    bool template_image = false;

    // The symbol, drawn as a template; a named image is dropped.
    StatusItem icon(zub_spec::Symbol symbol) &&;
    // The bitmap, drawn in its own colours.
    StatusItem raster(zub_spec::StatusImage image) &&;

    // Computed texts and menu functions are read with tracking; every menu
    // action and the click action are registered with the menu actions.
    static zub_spec::StatusItemSpec lower(StatusItem item, std::string identifier);

    // Shows the item under `identifier`, lowered again whenever what its
    // texts or menu read changes, until the handle is removed.
    StatusItemHandle show(std::string identifier) &&;
};

class StatusItemHandle {
public:
    StatusItemHandle(std::string identifier, zub_reactive::Scope scope);

    const std::string& identifier() const { return m_identifier; }
    // Disposes the item's scope, then takes the item off the menu bar.
    void remove() &&;

private:
    std::string m_identifier;
    zub_reactive::Scope m_scope;
};

} // namespace zub_pieces::status
