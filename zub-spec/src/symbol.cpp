#include <zub_spec/symbol.hpp>

#include <array>
#include <string>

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
// One even-odd path each on a 24 × 24 grid; Text is drawn empty and the last
// three have no outline.
constexpr std::array<const char*, SYMBOL_COUNT> OUTLINES {
    "M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z", // Add
    "M5 11h14v2H5z", // Remove
    "M9 3h6v2h5v2H4V5h5zM6 8h12l-1 13H7zM9 10v9h1.5v-9zM13.5 10v9H15v-9z", // Delete
    "M4 17.25V20h2.75L17.8 8.95l-2.75-2.75zM19.7 7.05a1 1 0 0 0 0-1.41l-1.34-1.34a1 1 0 0 0-1.41 0l-1.05 1.05 2.75 2.75z", // Edit
    "M4 6h9v2H6v10h10v-7h2v9H4zM10 14v-2.5l7.5-7.5 2.5 2.5-7.5 7.5z", // New
    "M3 5h7l2 2h7v3H7.2L4.5 19H3zM8 11h14l-3 8H5z", // Open
    "M11 3h2v9.17l3.59-3.58L18 10l-6 6-6-6 1.41-1.41L11 12.17zM4 15h2v4h12v-4h2v6H4z", // Save
    "M7 3h10v4H7zM4 8h16a1 1 0 0 1 1 1v8h-4v-3H7v3H3V9a1 1 0 0 1 1-1zM8 15h8v6H8z", // Print
    "M12 4a8 8 0 1 0 7.75 10h-2.08A6 6 0 1 1 12 6c1.66 0 3.14.69 4.22 1.78L13 11h7V4l-2.35 2.35A7.96 7.96 0 0 0 12 4z", // Refresh
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10z", // Search
    "M11 16V6.83L8.41 9.41 7 8l5-5 5 5-1.41 1.41L13 6.83V16zM5 11h4v2H7v7h10v-7h-2v-2h4v11H5z", // Share
    "M10.11 4.43L10.36 1.63 13.64 1.63 13.89 4.43 16.02 5.31 18.17 3.51 20.49 5.83 18.69 7.98 19.57 10.11 22.37 10.36 22.37 13.64 19.57 13.89 18.69 16.02 20.49 18.17 18.17 20.49 16.02 18.69 13.89 19.57 13.64 22.37 10.36 22.37 10.11 19.57 7.98 18.69 5.83 20.49 3.51 18.17 5.31 16.02 4.43 13.89 1.63 13.64 1.63 10.36 4.43 10.11 5.31 7.98 3.51 5.83 5.83 3.51 7.98 5.31zM12 8.8a3.2 3.2 0 1 0 0 6.4 3.2 3.2 0 1 0 0-6.4z", // Settings
    "M12 2a10 10 0 1 1 0 20 10 10 0 0 1 0-20zm0 2a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM11 10h2v7h-2zM11 7h2v2h-2z", // Info
    "M12 2.6L14.41 9.28 21.51 9.51 15.9 13.87 17.88 20.69 12 16.7 6.12 20.69 8.1 13.87 2.49 9.51 9.59 9.28z", // Star
    "M6 3h12v18l-6-4-6 4z", // Bookmark
    "M15.41 5.41 14 4l-8 8 8 8 1.41-1.41L8.83 12z", // Back
    "M8.59 5.41 10 4l8 8-8 8-1.41-1.41L15.17 12z", // Forward
    "M5.41 15.41 4 14l8-8 8 8-1.41 1.41L12 8.83z", // Up
    "M5.41 8.59 4 10l8 8 8-8-1.41-1.41L12 15.17z", // Down
    "M12 3l9 8h-3v9h-4v-6h-4v6H6v-9H3z", // Home
    "M3 4h18v16H3zM11 6v12h8V6z", // Sidebar
    "M3 6h18v2H3zM6 11h12v2H6zM9 16h6v2H9z", // Filter
    "M7 3l4 4H8v10H6V7H3zM17 21l-4-4h3V7h2v10h3z", // Sort
    "M4 12a2 2 0 1 0 4 0 2 2 0 1 0-4 0zM10 12a2 2 0 1 0 4 0 2 2 0 1 0-4 0zM16 12a2 2 0 1 0 4 0 2 2 0 1 0-4 0z", // More
    "M7 4v16l13-8z", // Play
    "M6 4h4v16H6zM14 4h4v16h-4z", // Pause
    "M5 5h14v14H5z", // Stop
    "M9 4h6l1.5 2H20a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h3.5zM12 8.5a4 4 0 1 0 0 8 4 4 0 0 0 0-8z", // Camera
    "M8 16.6 3.4 12 8 7.4 9.4 8.8 6.2 12l3.2 3.2zM16 16.6l4.6-4.6L16 7.4l-1.4 1.4 3.2 3.2-3.2 3.2zM13.2 5.2l1.9.6-4.3 13-1.9-.6z", // Code
    "M12 8a4 4 0 1 0 0 8 4 4 0 1 0 0-8zM11 6L11 3 13 3 13 6zM15.54 7.05L17.66 4.93 19.07 6.34 16.95 8.46zM18 11L21 11 21 13 18 13zM16.95 15.54L19.07 17.66 17.66 19.07 15.54 16.95zM13 18L13 21 11 21 11 18zM8.46 16.95L6.34 19.07 4.93 17.66 7.05 15.54zM6 13L3 13 3 11 6 11zM7.05 8.46L4.93 6.34 6.34 4.93 8.46 7.05z", // Light
    "M14.5 3A9 9 0 1 0 21 15.5 7.5 7.5 0 0 1 14.5 3z", // Dark
    "M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm0 2v16a8 8 0 0 0 0-16z", // Auto
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM9 7h2v2h2v2h-2v2H9v-2H7V9h2z", // ZoomIn
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM7 9h6v2H7z", // ZoomOut
    "M10 3a7 7 0 0 1 5.6 11.2l5.1 5.1-1.4 1.4-5.1-5.1A7 7 0 1 1 10 3zm0 2a5 5 0 1 0 0 10 5 5 0 0 0 0-10zM9 7h2v6H9V9H8V8z", // ZoomReset
    "M9 5 4 10l5 5v-4h6a3 3 0 0 1 0 6h-3v2h3a5 5 0 0 0 0-10H9z", // Undo
    "M15 5l5 5-5 5v-4H9a3 3 0 0 0 0 6h3v2H9a5 5 0 0 1 0-10h6z", // Redo
    "M8 2h11a1 1 0 0 1 1 1v13h-2V4H8zM4 6h11a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1zm1 2v12h9V8z", // Copy
    "M5.75 3.58L7.25 2.42 12 8.61 16.75 2.42 18.25 3.58 13.2 10.17 16.15 14.02 14.65 15.18 12 11.73 9.35 15.18 7.85 14.02 10.8 10.17zM7 15a3.5 3.5 0 1 0 0 7 3.5 3.5 0 1 0 0-7zm0 1.8a1.7 1.7 0 1 1 0 3.4 1.7 1.7 0 1 1 0-3.4zM17 15a3.5 3.5 0 1 0 0 7 3.5 3.5 0 1 0 0-7zm0 1.8a1.7 1.7 0 1 1 0 3.4 1.7 1.7 0 1 1 0-3.4z", // Cut
    "M9 2h6v2h3a1 1 0 0 1 1 1v16a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1h3zM7 6v14h10V6h-2v1H9V6z", // Paste
    "M3 5h18v14H3zm2 2.4V17h14V7.4l-7 4.6z", // Mail
    "M3 5h7l2 2h9v12H3z", // Folder
    "M6 2h8l5 5v15H6zM13 3.5V8h4.5z", // Document
    "M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z", // Check
    "M6.4 5 12 10.6 17.6 5 19 6.4 13.4 12 19 17.6 17.6 19 12 13.4 6.4 19 5 17.6 10.6 12 5 6.4z", // Close
    "M12 2 1 21h22zM11 9h2v6h-2zM11 16.5h2v2h-2z", // Warning
    "M3 5h18v14H3zm2 2v10h14V7z", // Rectangle
    "M2 12a10 7 0 1 0 20 0 10 7 0 1 0-20 0zm2 0a8 5 0 1 0 16 0 8 5 0 1 0-16 0z", // Oval
    "M2 12a10 10 0 1 0 20 0 10 10 0 1 0-20 0zm2 0a8 8 0 1 0 16 0 8 8 0 1 0-16 0z", // Circle
    "M2 12a10 10 0 1 0 20 0 10 10 0 1 0-20 0z", // CircleFilled
    "M4.4 18.2 18.2 4.4l1.4 1.4L5.8 19.6z", // Line
    "M8 3h13v13h-5v-2h3V5h-9v3H8zM3 8h13v13H3zm2 2v9h9v-9z", // Group
    "M8 3h3v2H8zM13 3h3v2h-3zM18 3h3v2h-3zM19 7h2v3h-2zM19 12h2v4h-3v-2h1zM3 8h13v13H3zm2 2v9h9v-9z", // Ungroup
    "", // Text
    "M21 3 3 10.5l7.5 3 3 7.5z", // Location
    nullptr, // Tabs
    nullptr, // Book
    nullptr, // History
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

std::optional<std::string_view> outline_path(Symbol symbol)
{
    auto index = static_cast<std::size_t>(symbol);
    if (index >= OUTLINES.size())
        zub_base::panic(fmt::format("Symbol value {} is out of range", index));
    if (!OUTLINES[index])
        return std::nullopt;
    return std::string_view(OUTLINES[index]);
}

std::optional<std::string> outline_svg(Symbol symbol)
{
    auto path = outline_path(symbol);
    if (!path)
        return std::nullopt;
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path fill-rule="evenodd" d="{}"/></svg>)",
                       *path);
}

} // namespace zub_spec
