#pragma once

// What a scroll view says of itself: whenever its content is scrolled, or
// its length or its content's changes, it reports a Custom event named
// SCROLL_OFFSET whose number is how far its content is scrolled along its
// axis, in points. What shows only part of a long content (a strip of
// thousands of tabs) builds what the view shows from it.

#include <string_view>

namespace zub_spec::events {

inline constexpr std::string_view SCROLL_OFFSET = "zub:scroll-offset";

} // namespace zub_spec::events
