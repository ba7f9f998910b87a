#pragma once

// Whether a text is one JSON value, read as strictly as the JSON library
// reads it (UTF-8 in strings, escapes and surrogate pairs, number forms),
// without building it: an exported rules file is checked at every start.

#include <string_view>

namespace velto_adblock::detail {

bool is_json(std::string_view text);

} // namespace velto_adblock::detail
