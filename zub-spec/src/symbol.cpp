#include <zub_spec/symbol.hpp>

#include <array>

#include "detail.hpp"

namespace zub_spec {

namespace {
constexpr std::array<std::string_view, SYMBOL_COUNT> NAMES {
    "Add",
    "Remove",
    "Delete",
    "Edit",
    "New",
    "Open",
    "Save",
    "Print",
    "Refresh",
    "Search",
    "Share",
    "Settings",
    "Info",
    "Star",
    "Bookmark",
    "Back",
    "Forward",
    "Up",
    "Down",
    "Home",
    "Sidebar",
    "Filter",
    "Sort",
    "More",
    "Play",
    "Pause",
    "Stop",
    "Camera",
    "Code",
    "Light",
    "Dark",
    "Auto",
    "ZoomIn",
    "ZoomOut",
    "ZoomReset",
    "Undo",
    "Redo",
    "Copy",
    "Cut",
    "Paste",
    "Mail",
    "Folder",
    "Document",
    "Check",
    "Close",
    "Warning",
    "Rectangle",
    "Oval",
    "Circle",
    "CircleFilled",
    "Line",
    "Group",
    "Ungroup",
    "Text",
    "Location",
    "Tabs",
    "Book",
    "History",
};
constexpr std::array<std::string_view, SYMBOL_COUNT> PLATFORM_NAMES {
    "plus",
    "minus",
    "trash",
    "pencil",
    "square.and.pencil",
    "folder",
    "square.and.arrow.down",
    "printer",
    "arrow.clockwise",
    "magnifyingglass",
    "square.and.arrow.up",
    "gearshape",
    "info.circle",
    "star",
    "bookmark",
    "chevron.backward",
    "chevron.forward",
    "chevron.up",
    "chevron.down",
    "house",
    "sidebar.leading",
    "line.3.horizontal.decrease",
    "arrow.up.arrow.down",
    "ellipsis",
    "play.fill",
    "pause.fill",
    "stop.fill",
    "camera",
    "chevron.left.forwardslash.chevron.right",
    "sun.max",
    "moon",
    "circle.lefthalf.filled",
    "plus.magnifyingglass",
    "minus.magnifyingglass",
    "1.magnifyingglass",
    "arrow.uturn.backward",
    "arrow.uturn.forward",
    "doc.on.doc",
    "scissors",
    "doc.on.clipboard",
    "envelope",
    "folder",
    "doc",
    "checkmark",
    "xmark",
    "exclamationmark.triangle",
    "rectangle",
    "oval",
    "circle",
    "circle.fill",
    "line.diagonal",
    "square.on.square",
    "square.on.square.dashed",
    "textformat",
    "location",
    "square.on.square",
    "book",
    "clock.arrow.circlepath",
};
} // namespace

std::string_view symbol_name(Symbol symbol) { return detail::name_of(NAMES, symbol, "Symbol"); }

std::optional<Symbol> symbol_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (NAMES[i] == name)
            return static_cast<Symbol>(i);
    }
    return std::nullopt;
}

std::string_view sf_symbol_name(Symbol symbol) { return detail::name_of(PLATFORM_NAMES, symbol, "Symbol"); }

} // namespace zub_spec
