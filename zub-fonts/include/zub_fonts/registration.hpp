#pragma once

// Makes the bundled fonts visible to fontconfig, and so to Pango, for this
// process only.

#include <filesystem>
#include <vector>

namespace zub_fonts {

struct Registration {
    std::vector<std::filesystem::path> registered;
    std::vector<std::filesystem::path> refused; // each logged as a warning
};

// Adds every file of bundled_fonts() to fontconfig's current configuration.
Registration register_bundled_fonts();

// The same for a given list of files.
Registration register_font_files(const std::vector<std::filesystem::path>& files);

} // namespace zub_fonts
