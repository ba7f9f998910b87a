#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace zub_persistence::detail {

// Unicode full lower-casing of UTF-8 text (invalid sequences become U+FFFD).
std::string fold_text(std::string_view text);

// Registers the deterministic scalar function zub_fold on a connection; answers SQLite's code.
int register_fold(::sqlite3* db);

} // namespace zub_persistence::detail
