#include "chrome/find_script.hpp"

namespace zubapp::scripts {

namespace detail {
// Embedded from find.js by the build.
extern const std::string_view FINDER_SCRIPT;
} // namespace detail

std::string_view finder_script() { return detail::FINDER_SCRIPT; }

} // namespace zubapp::scripts
