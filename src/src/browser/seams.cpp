#include "browser/seams.hpp"

namespace zubapp::browser::seams {

bool fixtures_active() { return false; }
std::string to_physical(std::string_view address) { return std::string(address); }
std::string to_logical(std::string_view address) { return std::string(address); }
std::optional<std::filesystem::path> fixture_downloads_dir() { return std::nullopt; }

} // namespace zubapp::browser::seams
