#include <zub_spec/node.hpp>

#include <array>

#include <fmt/format.h>

#include <zub_base/utf8.hpp>

#include "detail.hpp"

namespace zub_spec {

std::string debug_text(NodeId id) { return fmt::format("NodeId({})", id.value); }

namespace {
bool is_single_scalar(std::string_view text)
{
    std::size_t pos = 0;
    auto cp = zub_base::utf8::decode(text, pos);
    return cp.has_value() && pos == text.size();
}
} // namespace

KeyEvent KeyEvent::typed_text(std::string_view text, std::uint8_t modifiers)
{
    return { is_single_scalar(text) ? std::string(text) : std::string(), std::string(text), modifiers };
}

KeyEvent KeyEvent::typed_by(std::string_view key, std::string_view text, std::uint8_t modifiers)
{
    return { std::string(key), std::string(text), modifiers };
}

std::optional<std::string_view> KeyEvent::digit_name(char32_t character)
{
    static constexpr std::array<std::string_view, 10> names { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9" };
    if (character < U'0' || character > U'9')
        return std::nullopt;
    return names[character - U'0'];
}

std::string_view debug_text(GestureKind kind)
{
    static constexpr std::array<std::string_view, 7> names { "Tap", "LongPress", "Drag", "Hover", "Pinch", "Rotate", "Pan" };
    return detail::name_of(names, kind, "GestureKind");
}

std::string_view debug_text(Lifecycle phase)
{
    static constexpr std::array<std::string_view, LIFECYCLE_COUNT> names {
        "WillLaunch",          "DidLaunch",     "DidBecomeActive",         "WillResignActive", "WillEnterForeground",
        "DidEnterBackground", "DidReceiveMemoryWarning", "WillTerminate", "DidExit",
    };
    return detail::name_of(names, phase, "Lifecycle");
}

} // namespace zub_spec
