#include <zub_spec/key_routing.hpp>

#include <algorithm>

#include <zub_base/utf8.hpp>

namespace zub_spec::keys {

bool is_named_key(std::string_view name)
{
    return std::find(std::begin(NAMED_KEYS), std::end(NAMED_KEYS), name) != std::end(NAMED_KEYS);
}

bool is_arrow_key(std::string_view name)
{
    return name == "ArrowLeft" || name == "ArrowRight" || name == "ArrowDown" || name == "ArrowUp";
}

bool is_printable(char32_t c)
{
    return !(c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF));
}

bool all_printable(std::string_view characters)
{
    if (characters.empty())
        return false;
    std::size_t pos = 0;
    while (pos < characters.size()) {
        auto cp = zub_base::utf8::decode(characters, pos);
        if (!cp || !is_printable(*cp))
            return false;
    }
    return true;
}

std::optional<KeyEvent> plain_view_key(std::string_view key, std::uint8_t modifiers)
{
    if (is_arrow_key(key))
        return KeyEvent { std::string(key), std::nullopt, modifiers };
    constexpr std::uint8_t blocking = KeyEvent::CONTROL | KeyEvent::OPTION | KeyEvent::COMMAND;
    if (key.size() == 1 && (modifiers & blocking) == 0) {
        if (auto digit = KeyEvent::digit_name(static_cast<unsigned char>(key[0])))
            return KeyEvent { std::string(*digit), std::nullopt, modifiers };
    }
    return std::nullopt;
}

KeyEvent inserted_text(const std::optional<InterpretedKey>& interpreted, std::string_view text)
{
    std::size_t pos = 0;
    bool single = zub_base::utf8::decode(text, pos).has_value() && pos == text.size();
    if (interpreted && single)
        return KeyEvent::typed_by(interpreted->characters, text, interpreted->modifiers);
    return KeyEvent::typed_text(text, interpreted ? interpreted->modifiers : 0);
}

} // namespace zub_spec::keys
