#pragma once

// How a backend turns key presses into KeyInput events, as pure rules over
// key names and characters so every backend keeps the same meaning. Which
// nodes receive key events at all is the key registry's answer (keys.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zub_spec/node.hpp>

namespace zub_spec::keys {

// The fixed names of the keys that are not characters.
inline constexpr std::string_view NAMED_KEYS[] = {
    "Enter",     "Tab",        "Backspace", "Escape",    "Delete",    "Insert",  "Home",    "End",
    "PageUp",    "PageDown",   "ArrowLeft", "ArrowRight", "ArrowDown", "ArrowUp", "F1",      "F2",
    "F3",        "F4",         "F5",        "F6",        "F7",        "F8",      "F9",      "F10",
    "F11",       "F12",
};
bool is_named_key(std::string_view name);
bool is_arrow_key(std::string_view name);

// Printable unless in U+0000–U+001F, U+007F–U+009F or U+F700–U+F8FF (the
// private range some platforms use for function keys).
bool is_printable(char32_t character);
// True when the text is non-empty, valid, and every character printable.
bool all_printable(std::string_view characters);

// A container view, or a canvas not marked for typed text, reports only the
// four arrow keys (whatever modifiers are held) and the digits 0 to 9
// pressed without Control, Option or Command; both with no text and the
// pressed modifiers. `key` is the key's name, or the character it produces
// without modifiers. Anything else passes on to the platform.
std::optional<KeyEvent> plain_view_key(std::string_view key, std::uint8_t modifiers);

// The key being interpreted while the platform's text input runs.
struct InterpretedKey {
    std::string characters;
    std::uint8_t modifiers = 0;
};

// Text the text input inserted into a canvas marked for typed text: a single
// character is named after the interpreted key; anything else is typed text.
KeyEvent inserted_text(const std::optional<InterpretedKey>& interpreted, std::string_view text);

} // namespace zub_spec::keys
