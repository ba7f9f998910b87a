#include <zub_spec/a11y.hpp>

#include <array>

#include <fmt/format.h>

#include "detail.hpp"

namespace zub_spec {

Role Role::for_kind(std::string_view kind)
{
    struct Entry {
        std::string_view kind;
        Kind role;
    };
    static constexpr std::array<Entry, 7> table { {
        { "zub.button", Kind::Button },
        { "zub.toggle", Kind::Toggle },
        { "zub.slider", Kind::Slider },
        { "zub.text_field", Kind::TextInput },
        { "zub.image", Kind::Image },
        { "zub.progress", Kind::Meter },
        { "zub.tree", Kind::Tree },
    } };
    for (const auto& entry : table) {
        if (entry.kind == kind)
            return of(entry.role);
    }
    return none();
}

std::string debug_text(Role role)
{
    static constexpr std::array<std::string_view, 13> names { "None",  "Button", "Toggle", "Slider",   "TextInput",
                                                              "Heading", "Image", "Meter", "Group",    "Tree",
                                                              "TreeItem", "Tab",  "TabList" };
    auto name = detail::name_of(names, role.kind, "Role");
    if (role.kind == Role::Kind::Heading)
        return fmt::format("{}({})", name, role.level);
    return std::string(name);
}

Role A11yProps::resolved_role(std::string_view kind) const { return role.is_none() ? Role::for_kind(kind) : role; }

void A11yProps::merge(const A11yProps& other)
{
    if (other.label)
        label = other.label;
    if (other.hint)
        hint = other.hint;
    if (other.value)
        value = other.value;
    if (other.identifier)
        identifier = other.identifier;
    if (!other.role.is_none())
        role = other.role;
    hidden = hidden || other.hidden;
    flag = flag || other.flag;
    if (other.selected)
        selected = other.selected;
}

std::string_view debug_text(WindowState state)
{
    static constexpr std::array<std::string_view, 4> names { "Normal", "Minimized", "Maximized", "Fullscreen" };
    return detail::name_of(names, state, "WindowState");
}

} // namespace zub_spec
