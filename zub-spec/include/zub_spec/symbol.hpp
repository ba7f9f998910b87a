#pragma once

// The built-in symbols that pieces, menus, toolbars and image sources name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zub_spec {

enum class Symbol : std::uint8_t {
    Add,
    Remove,
    Delete,
    Edit,
    New,
    Open,
    Save,
    Print,
    Refresh,
    Search,
    Share,
    Settings,
    Info,
    Star,
    Bookmark,
    Back,
    Forward,
    Up,
    Down,
    Home,
    Sidebar,
    Filter,
    Sort,
    More,
    Play,
    Pause,
    Stop,
    Camera,
    Code,
    Light,
    Dark,
    Auto,
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    Mail,
    Folder,
    Document,
    Check,
    Close,
    Warning,
    Rectangle,
    Oval,
    Circle,
    CircleFilled,
    Line,
    Group,
    Ungroup,
    Text,
    Location,
    Tabs,
    Book,
    History,
};
inline constexpr std::size_t SYMBOL_COUNT = 58;

// The member name ("Add"); it also names a symbol's staged file.
std::string_view symbol_name(Symbol symbol);
std::optional<Symbol> symbol_from_name(std::string_view name);

// The platform symbol name ("plus"). Two pairs share a name: Open and Folder,
// Group and Tabs.
std::string_view sf_symbol_name(Symbol symbol);

// The outline's path data ("d"), drawn on a 24 × 24 grid and filled even-odd;
// none for the symbols that have no outline.
std::optional<std::string_view> outline_path(Symbol symbol);
// The outline as a one-line SVG document; none where `outline_path` is none.
std::optional<std::string> outline_svg(Symbol symbol);

} // namespace zub_spec
