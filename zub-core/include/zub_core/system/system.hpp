#pragma once

// What is the same for every window: the dark appearance, the system
// colours and reduced motion as signals kept current by the platform's
// notifications, the layout direction of the language in use, and the
// modifier keys held now. Main thread; per-window values live in ambient.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zub_geometry/color.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/shell.hpp>

namespace zub_core {

using SystemPalette = std::array<zub_geometry::Color, 5>; // indexed by zub_spec::SystemColor

enum class LayoutDirection : std::uint8_t { LeftToRight, RightToLeft };

// Tracked; the first use asks the installed tree (and stops without one).
bool dark_mode();
zub_reactive::Signal<bool> dark_signal();
// Tracked; the fallback palette when no tree can be asked.
zub_geometry::Color system_color(zub_spec::SystemColor color);
SystemPalette read_system_palette();
// The colours used when no toolkit can be asked.
SystemPalette fallback_palette();

// Tracked: forced by the test switches, else the platform's last report.
bool reduce_motion();
// Untracked, for the engine's animation decisions.
bool reduce_motion_now();
zub_reactive::Signal<bool> reduce_motion_signal();

// The platform's notifications, and the tree's installation.
void note_appearance_changed();
void note_motion_changed();
void note_text_size_changed();
// Creates the palette signal from the tree's colours, if it does not exist yet.
void init_palette();

// The application's own choice; dark_mode readers follow at once.
void set_appearance(zub_spec::Appearance appearance);
void set_app_badge(const zub_spec::Badge& badge);

// From ZUB_LOCALE on first use unless localization set it.
LayoutDirection layout_direction();
bool is_rtl();
void set_layout_direction(LayoutDirection direction);
// Right to left for the two-letter codes ar, he, iw, fa, ur, ps, sd, ug, yi, dv and ku.
LayoutDirection direction_of_locale(std::string_view locale);

// The override automation set, else the keys held now (asks the tree).
zub_spec::Modifiers modifiers();
void set_modifier_override(std::optional<zub_spec::Modifiers> value);

std::string decorate_window_title(std::string_view title);

} // namespace zub_core
