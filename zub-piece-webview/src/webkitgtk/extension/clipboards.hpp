#pragma once

namespace zub_clipboards {

// Stops this process's toolkit from following the display's clipboards.
void leave_to_the_browser();

} // namespace zub_clipboards
