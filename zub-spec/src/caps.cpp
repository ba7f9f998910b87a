#include <zub_spec/caps.hpp>

#include <array>

#include "detail.hpp"

namespace zub_spec {

namespace {
constexpr std::array<std::string_view, CAP_COUNT> NAMES {
    "SearchField",
    "ComboBox",
    "Stepper",
    "DateTimePicker",
    "ColorPicker",
    "PullRefresh",
    "Pager",
    "PullRefreshGesture",
    "DragDrop",
    "DragExternalImport",
    "DragExternalExport",
    "DragMultipleItems",
    "DragFileReferences",
    "DragDeferredReceipt",
    "DragFilePromises",
    "DragExternalMove",
    "ListRecycling",
    "UndoBridge",
    "EditBridge",
    "ListReorder",
    "NavReorder",
    "ListDelete",
    "ListSwipeActions",
    "ListEditing",
    "ListItem",
    "Tree",
    "TreeMove",
    "TreeSections",
    "BaselineAlignment",
    "TextRuns",
    "TextLinks",
    "Lottie",
    "NativeSymbols",
    "Snapshot",
    "NavSplit",
    "NavTabs",
    "NavTabsAdaptive",
    "NavRepresent",
    "NavContentList",
    "NavHeader",
    "Appearance",
    "AppMenu",
    "Dialogs",
    "FileDialogs",
    "FolderDialog",
    "Animation",
    "Cover",
    "CoverSheet",
    "StatusBarHidden",
    "TextEditable",
    "TextSelectable",
    "TextSpellCheck",
    "MultiWindow",
    "AppBadgeCount",
    "AppBadgeText",
    "AppBadgeDot",
    "Toolbar",
    "ToolbarSearch",
    "Inspector",
    "Split",
    "Cursor",
    "FontList",
    "ReduceMotion",
    "Announce",
    "ImageDecode",
    "ImageEncode",
    "ImageProperties",
    "CanvasBitmap",
    "CanvasPdf",
    "WindowStates",
    "WindowFullscreen",
    "ContentProtection",
    "WindowTabbing",
    "DockMenu",
    "WindowGeometry",
    "WindowPosition",
    "WindowLevel",
    "WindowAppearance",
    "RequestAttention",
    "FramelessWindow",
    "OverlayTitleBar",
    "TransparentWindow",
    "WindowMaterial",
    "DragRegion",
    "StatusItem",
    "AppProgress",
    "DockVisibility",
    "Monitors",
    "DynamicShortcuts",
    "ListSections",
    "ShareActions",
};

constexpr std::array<std::uint8_t, CAP_COUNT> ORDINALS { 80, 81, 82, 83, 84, 85, 86, 87, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 76, 77, 15, 16, 74, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 88, 33, 34, 75, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 73, 46, 47, 48, 49, 50, 51, 52, 78, 79, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 89, 90 };

constexpr Support N = Support::Native;
constexpr Support E = Support::Emulated;
constexpr Support U = Support::Unsupported;
constexpr std::array<Support, CAP_COUNT> DESKTOP { N, N, N, N, N, E, E, E, N, N, N, N, N, U, U, U, N, N, N, N, N, U, N, U, N, N, N, N, N, N, N, U, N, N, N, N, U, N, N, U, N, N, N, N, N, N, E, N, U, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N };
} // namespace

std::string_view support_letter(Support support)
{
    static constexpr std::array<std::string_view, 3> letters { "N", "E", "-" };
    return detail::name_of(letters, support, "Support");
}

std::string_view debug_text(Support support)
{
    static constexpr std::array<std::string_view, 3> names { "Native", "Emulated", "Unsupported" };
    return detail::name_of(names, support, "Support");
}

std::string_view debug_text(Cap cap) { return detail::name_of(NAMES, cap, "Cap"); }

std::optional<Cap> cap_from_name(std::string_view name)
{
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (NAMES[i] == name)
            return static_cast<Cap>(i);
    }
    return std::nullopt;
}

std::uint8_t cap_ordinal(Cap cap)
{
    detail::name_of(NAMES, cap, "Cap");
    return ORDINALS[static_cast<std::size_t>(cap)];
}

Support full_desktop_support(Cap cap)
{
    detail::name_of(NAMES, cap, "Cap");
    return DESKTOP[static_cast<std::size_t>(cap)];
}

} // namespace zub_spec
