#pragma once

// The content of the preferences window. Where the toolkit offers no native
// preferences panel, it is the composed shell: a sidebar of the visible
// groups ("prefs_nav") beside the selected group's page, the single group's
// page, or nothing. The selection is the installed settings' signal, so a
// reopened window shows the group selected last.

#include <optional>

#include <zub_piece_settings/installed.hpp>

namespace zub_piece_settings {

AnyPiece window_shell(InstalledRef settings);

namespace native_panel {
// The toolkit's own preferences panel when more than one group is visible; none on this toolkit.
std::optional<AnyPiece> window_shell(const InstalledRef& settings);
} // namespace native_panel

} // namespace zub_piece_settings
