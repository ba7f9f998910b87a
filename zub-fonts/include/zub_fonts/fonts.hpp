#pragma once

// The application's own font files: where they live, which files they are,
// the names inside them, and an identifier derived from a font name.
// Nothing here fails loudly: missing folders, unreadable files and malformed
// font data give an empty list or none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zub_fonts {

struct FontNames {
    std::string family; // the typographic family (name id 16), else the family (name id 1)
    std::optional<std::string> postscript_name; // name id 6

    bool operator==(const FontNames&) const = default;
};

// ZUB_FONT_ROOT when it names a directory; otherwise "../Resources/fonts",
// "Resources/fonts" or "fonts" next to the running executable.
std::optional<std::filesystem::path> font_dir();

// The font files of font_dir(); empty without a fonts directory.
std::vector<std::filesystem::path> bundled_fonts();

// The regular files (or links to them) ending in ttf, otf or ttc, any letter
// case, sorted by path; not recursive.
std::vector<std::filesystem::path> font_files_in(const std::filesystem::path& dir);

// Reads the family and PostScript names of a single font or of a
// collection's first font.
std::optional<FontNames> parse_font_names(std::span<const std::uint8_t> data);

// The first bundled font file whose family or PostScript name equals `name`,
// ignoring ASCII letter case.
std::optional<std::filesystem::path> resolve_font_file(std::string_view name);

// Lower-case ASCII letters and digits, "_" for everything else, starting with a letter.
std::string font_ident(std::string_view name);

} // namespace zub_fonts
