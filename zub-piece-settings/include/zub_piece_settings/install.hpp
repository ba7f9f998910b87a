#pragma once

// Opening the installed settings: `open` in the installed presentation,
// `open_at` at a group or the About page, and the handle `install` returns.

#include <string>
#include <string_view>

#include <zub_piece_settings/installed.hpp>

namespace zub_piece_settings {

struct Prefs {
    InstalledRef installed;

    // The settings title now, untracked.
    std::string title() const;
    // The navigation presentation where the toolkit has no application menu.
    bool in_nav() const;
    // Marks the settings as used as a page and answers the stack without Done.
    AnyPiece page() const;
    AnyPiece group_page(std::string_view id) const;
    // The group's form in a column padded by 16 points.
    AnyPiece group_body(std::string_view id) const;
    AnyPiece about_page() const;
    bool open() const;
    bool open_at(std::string_view path) const;
};

// Opens the settings in the installed presentation; false before `install`.
bool open();
// Opens the settings at the group (or "about") named before the first "/".
bool open_at(std::string_view path);

// The navigation levels `install` registers; not for applications.
void register_route_controller(const InstalledRef& settings);
void register_cover_route_controller(const InstalledRef& settings);

} // namespace zub_piece_settings
