#pragma once

// Untyped access to the preferences file of the configuration directory,
// for values kept as whole documents (the saved session, the downloads list,
// navigation state). Each write is durable when it returns true. Callable
// from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace zub_part_preferences {

std::optional<std::string> get(std::string_view key);
// False when the value could not be made durable (or is not UTF-8).
bool set(std::string_view key, std::string_view text);
// Whether a value existed.
bool remove(std::string_view key);
bool contains(std::string_view key);

} // namespace zub_part_preferences
