#pragma once

// The identity of one node of the engine's tree as the toolkit sees it, and
// the small values that events about a node carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zub_spec {

// Slot version in the upper 32 bits, slot index in the lower 32. All bits set
// means no node: such an event concerns the application or the primary window's root.
struct NodeId {
    std::uint64_t value = NONE_VALUE;

    static constexpr std::uint64_t NONE_VALUE = ~std::uint64_t { 0 };

    static constexpr NodeId none() { return {}; }
    static constexpr NodeId from_parts(std::uint32_t version, std::uint32_t index)
    {
        return { (std::uint64_t { version } << 32) | index };
    }

    constexpr bool is_none() const { return value == NONE_VALUE; }
    constexpr std::uint32_t index() const { return static_cast<std::uint32_t>(value); }
    // Live slot versions are odd; the engine restores the low bit when it maps back.
    constexpr std::uint32_t version() const { return static_cast<std::uint32_t>(value >> 32) | 1u; }
    constexpr std::uint32_t raw_version() const { return static_cast<std::uint32_t>(value >> 32); }

    friend constexpr bool operator==(NodeId, NodeId) = default;
    friend constexpr auto operator<=>(NodeId, NodeId) = default;
};

// "NodeId(" value ")".
std::string debug_text(NodeId id);

// The modifier keys held at one moment, as the toolkit's modifier query answers them.
struct Modifiers {
    bool shift = false;
    bool command = false;
    bool option = false;
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct KeyEvent {
    static constexpr std::uint8_t SHIFT = 1;
    static constexpr std::uint8_t COMMAND = 2;
    static constexpr std::uint8_t OPTION = 4;
    static constexpr std::uint8_t CONTROL = 8;

    // A fixed key name ("Enter", "ArrowUp", …), the character itself, or empty
    // when the event only carries typed text of several characters.
    std::string key;
    std::optional<std::string> text;
    std::uint8_t modifiers = 0;

    // `key` is a copy of the text when it is exactly one Unicode scalar value.
    static KeyEvent typed_text(std::string_view text, std::uint8_t modifiers);
    static KeyEvent typed_by(std::string_view key, std::string_view text, std::uint8_t modifiers);
    // "0" … "9" for the digit characters, none for anything else.
    static std::optional<std::string_view> digit_name(char32_t character);

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class GestureKind : std::uint8_t { Tap, LongPress, Drag, Hover, Pinch, Rotate, Pan };
std::string_view debug_text(GestureKind kind);

enum class Phase : std::uint8_t { Began, Changed, Ended };

enum class EditOp : std::uint8_t { Cut, Copy, Paste, SelectAll };

enum class Lifecycle : std::uint8_t {
    WillLaunch,
    DidLaunch,
    DidBecomeActive,
    WillResignActive,
    WillEnterForeground,
    DidEnterBackground,
    DidReceiveMemoryWarning,
    WillTerminate,
    DidExit,
};
inline constexpr std::size_t LIFECYCLE_COUNT = 9;
// The phase's name, which is also its text.
std::string_view debug_text(Lifecycle phase);

// The value a toolbar entry reports; variant order is fixed.
struct ToolbarValue {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Submit {
        std::string text;
        friend bool operator==(const Submit&, const Submit&) = default;
    };
    struct Toggle {
        bool on = false;
        friend bool operator==(const Toggle&, const Toggle&) = default;
    };
    struct Select {
        std::size_t index = 0;
        friend bool operator==(const Select&, const Select&) = default;
    };
    std::variant<Text, Submit, Toggle, Select> value;

    friend bool operator==(const ToolbarValue&, const ToolbarValue&) = default;
};

} // namespace zub_spec
