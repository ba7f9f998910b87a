#pragma once

// The script behind find in page, kept as the readable find.js beside this
// file and embedded by the build.

#include <string_view>

namespace zubapp::scripts {

// The page's finder: one object per page under `__veltoFind`, made by the
// first command and reused until the page is replaced. Marks stop at 1000.
std::string_view finder_script();

} // namespace zubapp::scripts
