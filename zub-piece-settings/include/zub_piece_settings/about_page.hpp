#pragma once

// The About surface: the page built from the installed About record, the
// content of the About window, and the header row at the top of the settings
// root page.

#include <zub_piece_settings/installed.hpp>

namespace zub_piece_settings {

AnyPiece about_page(InstalledRef settings, const AboutContext& context);
// The About window's content: the page, or where windows open as covers a
// stack titled `title` with a Done button.
AnyPiece about_window_content(InstalledRef settings, TextSource title);
// Icon, name and version line with a chevron; a tap pushes the About page.
AnyPiece about_header_row(InstalledRef settings);

} // namespace zub_piece_settings
