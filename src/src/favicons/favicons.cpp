#include <zubapp/favicons.hpp>

namespace zubapp::favicons {

// FIXME: site icons are not fetched or cached yet: every site shows its monogram.
std::optional<browser::Icon> for_url(std::string_view) { return std::nullopt; }

} // namespace zubapp::favicons
