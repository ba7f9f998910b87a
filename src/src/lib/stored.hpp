#pragma once

// Whole documents the browser keeps in the preferences (the saved session,
// the downloads), read and written through the store the thread's typed
// preferences use, so that tests keep them in memory.

#include <optional>
#include <string>
#include <string_view>

namespace zubapp::stored {

std::optional<std::string> get(std::string_view key);
void set(std::string_view key, std::string_view text);

// Keeps a value that could not be read under key + ".corrupt", with a
// warning, so that writing a fresh value over the key loses nothing.
void move_aside(std::string_view key, std::string_view text, std::string_view target);

} // namespace zubapp::stored
