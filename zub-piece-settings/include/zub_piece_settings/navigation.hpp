#pragma once

// The settings as one navigation stack: a root page listing the groups (or
// the single group's sections), a page per group, the About page and named
// sub-pages, all pushed on the installed routes. The stack is shown in a
// cover or window of its own, or embedded by the application as a page.

#include <string_view>

#include <zub_piece_settings/render.hpp>

namespace zub_piece_settings {

AnyPiece navigation_shell(InstalledRef settings);
// With a Done button that closes the "zub.preferences" window.
AnyPiece navigation_shell_with_done(InstalledRef settings);
// The stack without Done, after marking the settings as used as a page.
AnyPiece page();
AnyPiece group_page_of(std::string_view id);
AnyPiece group_page(InstalledRef settings, const Group& group, Shown shown);
AnyPiece destination(InstalledRef settings, const SettingsRoute& route);
// Opens the stack in a window or cover of its own, at the root page when none is open.
void open_cover(const InstalledRef& settings);

} // namespace zub_piece_settings
