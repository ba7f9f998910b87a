#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zub_fonts::detail {

// font_dir() with its two inputs made explicit, so tests need not place
// folders beside the test executable.
std::optional<std::filesystem::path> font_dir_from(const std::optional<std::string>& font_root,
                                                   const std::optional<std::filesystem::path>& executable_dir);

} // namespace zub_fonts::detail
