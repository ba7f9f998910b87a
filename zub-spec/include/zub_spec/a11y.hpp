#pragma once

// Accessibility descriptions of nodes, and the state of a window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub_spec {

struct Role {
    enum class Kind : std::uint8_t {
        None,
        Button,
        Toggle,
        Slider,
        TextInput,
        Heading,
        Image,
        Meter,
        Group,
        Tree,
        TreeItem,
        Tab,
        TabList,
    };
    Kind kind = Kind::None;
    std::uint8_t level = 0; // only meaningful for Heading

    static constexpr Role none() { return {}; }
    static constexpr Role of(Kind kind) { return { kind, 0 }; }
    static constexpr Role heading(std::uint8_t level) { return { Kind::Heading, level }; }

    // The role a node of a built-in kind has when none was given.
    static Role for_kind(std::string_view kind);

    constexpr bool is_none() const { return kind == Kind::None; }
    friend bool operator==(const Role& a, const Role& b)
    {
        return a.kind == b.kind && (a.kind != Kind::Heading || a.level == b.level);
    }
};

// "Button", …; a heading prints as "Heading(2)".
std::string debug_text(Role role);

// Accumulated per node: successive modifiers merge into one description.
struct A11yProps {
    std::optional<std::string> label {};
    std::optional<std::string> hint {};
    std::optional<std::string> value {};
    std::optional<std::string> identifier {};
    Role role {};
    bool hidden = false;
    bool flag = false;
    std::optional<bool> selected {};

    Role resolved_role(std::string_view kind) const;
    // Present texts, a given role and a present `selected` of `other` win;
    // the two flags become true when either record has them.
    void merge(const A11yProps& other);

    friend bool operator==(const A11yProps&, const A11yProps&) = default;
};

enum class WindowState : std::uint8_t { Normal, Minimized, Maximized, Fullscreen };
std::string_view debug_text(WindowState state);

} // namespace zub_spec
