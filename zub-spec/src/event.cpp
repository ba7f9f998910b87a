#include <zub_spec/event.hpp>

#include <array>

#include "detail.hpp"

namespace zub_spec {

static_assert(Event::VARIANT_COUNT == 55, "the event order is fixed");

std::string_view Event::variant_name(std::size_t index)
{
    static constexpr std::array<std::string_view, VARIANT_COUNT> names {
        "Pressed",        "TextChanged",      "Submitted",      "Toggled",          "ValueChanged",
        "ValueCommitted", "Selected",         "Activated",      "UndoRedo",         "EditCommand",
        "RowsSelected",   "Focus",            "Tap",            "LinkClicked",      "LongPress",
        "MenuRequested",  "Drag",             "Pinch",          "Rotate",           "ScrollWheel",
        "Hover",          "PointReport",      "Resized",        "Back",             "PresentationChanged",
        "KeyInput",       "PointPhaseReport", "WindowResized",  "Navigate",         "Presented",
        "ImageDecoded",   "ImageEncoded",     "BitmapRendered", "PdfRendered",      "Custom",
        "MenuCommand",    "ToolbarChanged",   "SearchChanged",  "SearchScope",      "IndexReport",
        "SearchSubmitted", "LifecyclePhase",  "WindowClosing",  "WindowKey",        "WindowStateChanged",
        "RowMoved",       "RowRegrouped",     "RowDeleted",     "SidebarNotice",    "SwipeAction",
        "CoverDismissed", "FlagReport",       "Disclosure",     "TreeMoved",        "TreeSelected",
    };
    return detail::name_of(names, index, "Event");
}

} // namespace zub_spec
