#pragma once

// Where an application keeps its data, cache and configuration files:
// ZUB_DATA_DIR and ZUB_CACHE_DIR when set, otherwise the XDG base
// directories joined with the application's folder name. Nothing is created here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zub_process::storage {

enum class Kind { Data, Cache, Config };

// The application identifier used when ZUB_APP_ID is unset, empty or not UTF-8.
extern const char* const BUILT_IN_APP_ID;

// Replaces characters that cannot appear in a folder name, trims Unicode white
// space, and never answers "", "." or "..".
std::string folder_name(std::string_view text);

std::string app_id();

std::optional<std::filesystem::path> resolve(Kind kind, std::string_view folder);

std::optional<std::filesystem::path> data_dir();
std::optional<std::filesystem::path> cache_dir();
std::optional<std::filesystem::path> config_dir();
std::optional<std::filesystem::path> data_dir_for(std::string_view name);

} // namespace zub_process::storage
