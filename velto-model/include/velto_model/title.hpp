#pragma once

// Page titles as the browser shows them. A title is the page's text: it must
// not reorder the text around it (a file name, the program's name in the
// window title) nor be cut short by a control character.

#include <string>
#include <string_view>

namespace velto_model::title {

// Control characters become U+FFFD (tabs and line breaks a space); the
// explicit direction controls (U+202A-202E, U+2066-2069) are dropped, paired
// or not; a title holding right-to-left letters is isolated
// (U+2068 ... U+2069). Text that is not UTF-8 has each bad byte replaced.
std::string shown(std::string_view title);

} // namespace velto_model::title
