#pragma once

// The built-in piece kinds: every toolkit realises these itself. Any other
// kind key is realised through a renderer (render.hpp).

#include <cstdint>
#include <optional>
#include <string_view>

namespace zub_spec {

enum class Builtin : std::uint8_t {
    Container,
    Label,
    Button,
    Toggle,
    Slider,
    TextField,
    TextArea,
    Picker,
    Divider,
    Scroll,
    Image,
    Progress,
    Canvas,
    Nav,
    NavPage,
    NavMenu,
    List,
    ListCell,
    Tree,
    Cover,
    Inspector,
    InspectorPane,
    Split,
    SplitPane,
    ListItem,
};
inline constexpr std::size_t BUILTIN_COUNT = 25;

// "zub.container", "zub.label", …
std::string_view kind_key(Builtin kind);

// Exact, byte-for-byte match of a built-in key; none for any other text.
std::optional<Builtin> builtin_from_key(std::string_view key);

// Whether nodes of the kind align by their first text baseline. Kinds that
// are not built in are assumed to have one.
bool kind_has_baseline(std::string_view key);

// The kind of layout-only nodes, which have no native view.
inline constexpr std::string_view LAYOUT_KIND = "zub.layout";

} // namespace zub_spec
