#pragma once

// The ready-made General group: the appearance row (light, dark or the
// system's) and the language row (the application's catalog languages or the
// system's choice), bound to "zub.appearance" and "zub.locale". The first
// time any of them is made on a thread, the stored choices take effect
// (unless ZUB_THEME or ZUB_LOCALE is set and not empty) and two watchers
// apply every later change at once.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zub_part_preferences/appearance.hpp>
#include <zub_part_preferences/typed.hpp>
#include <zub_piece_settings/model.hpp>

namespace zub_piece_settings {

using zub_part_preferences::Appearance;

extern const zub_part_preferences::typed::Pref<Appearance> APPEARANCE;
extern const zub_part_preferences::typed::Pref<std::string> LANGUAGE;

// A language: its locale code and its name in that language.
using Language = std::pair<std::string_view, std::string_view>;

Group general_group(const std::vector<Language>& languages);
Row language_row(const std::vector<Language>& languages);
Row appearance_row();
// Applies the stored choices and starts the watchers, once per thread.
void wire_general();
// The empty code returns to the locale the thread started with.
void apply_language(std::string_view code);
// Nothing where the toolkit cannot switch appearance.
void apply_appearance(Appearance appearance);

} // namespace zub_piece_settings
