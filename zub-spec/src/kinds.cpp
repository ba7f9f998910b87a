#include <zub_spec/kinds.hpp>

#include <array>

#include "detail.hpp"

namespace zub_spec {

namespace {
constexpr std::array<std::string_view, BUILTIN_COUNT> KEYS {
    "zub.container", "zub.label",     "zub.button",   "zub.toggle",    "zub.slider",
    "zub.text_field", "zub.text_area", "zub.picker",  "zub.divider",   "zub.scroll",
    "zub.image",     "zub.progress",  "zub.canvas",   "zub.nav",       "zub.nav_page",
    "zub.nav_menu",  "zub.list",      "zub.list_cell", "zub.tree",     "zub.cover",
    "zub.inspector", "zub.inspector_pane", "zub.split", "zub.split_pane", "zub.list_item",
};
} // namespace

std::string_view kind_key(Builtin kind) { return detail::name_of(KEYS, kind, "Builtin"); }

std::optional<Builtin> builtin_from_key(std::string_view key)
{
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (KEYS[i] == key)
            return static_cast<Builtin>(i);
    }
    return std::nullopt;
}

bool kind_has_baseline(std::string_view key)
{
    auto kind = builtin_from_key(key);
    if (!kind)
        return true;
    switch (*kind) {
    case Builtin::Label:
    case Builtin::Button:
    case Builtin::TextField:
    case Builtin::TextArea:
    case Builtin::Picker:
    case Builtin::Tree:
    case Builtin::ListItem:
        return true;
    default:
        return false;
    }
}

} // namespace zub_spec
