#pragma once

// Plain text on the clipboard. Callable from any thread; every call holds
// the clipboard's process-wide lock.

#include <optional>
#include <string>
#include <string_view>

namespace zub_part_clipboard {

// The clipboard's plain text, or none when it holds none (or holds bytes
// that are not UTF-8 under the text type).
std::optional<std::string> get_text();

bool has_text();

// Clears the clipboard and puts the text on it; answers whether the
// pasteboard accepted it. Bytes that are not UTF-8 are refused and leave
// the clipboard untouched.
bool set_text(std::string_view text);

} // namespace zub_part_clipboard
