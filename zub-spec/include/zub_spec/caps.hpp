#pragma once

// Capabilities: what a piece asks the toolkit before it picks a native
// realisation, the framework's composed fallback, or leaves a feature out.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zub_spec {

// The answer to a capability question.
enum class Support : std::uint8_t { Native, Emulated, Unsupported };

// "N", "E" or "-", as capability listings show it.
std::string_view support_letter(Support support);
std::string_view debug_text(Support support);

enum class Cap : std::uint8_t {
    SearchField,
    ComboBox,
    Stepper,
    DateTimePicker,
    ColorPicker,
    PullRefresh,
    Pager,
    PullRefreshGesture,
    DragDrop,
    DragExternalImport,
    DragExternalExport,
    DragMultipleItems,
    DragFileReferences,
    DragDeferredReceipt,
    DragFilePromises,
    DragExternalMove,
    ListRecycling,
    UndoBridge,
    EditBridge,
    ListReorder,
    NavReorder,
    ListDelete,
    ListSwipeActions,
    ListEditing,
    ListItem,
    Tree,
    TreeMove,
    TreeSections,
    BaselineAlignment,
    TextRuns,
    TextLinks,
    Lottie,
    NativeSymbols,
    Snapshot,
    NavSplit,
    NavTabs,
    NavTabsAdaptive,
    NavRepresent,
    NavContentList,
    NavHeader,
    Appearance,
    AppMenu,
    Dialogs,
    FileDialogs,
    FolderDialog,
    Animation,
    Cover,
    CoverSheet,
    StatusBarHidden,
    TextEditable,
    TextSelectable,
    TextSpellCheck,
    MultiWindow,
    AppBadgeCount,
    AppBadgeText,
    AppBadgeDot,
    Toolbar,
    ToolbarSearch,
    Inspector,
    Split,
    Cursor,
    FontList,
    ReduceMotion,
    Announce,
    ImageDecode,
    ImageEncode,
    ImageProperties,
    CanvasBitmap,
    CanvasPdf,
    WindowStates,
    WindowFullscreen,
    ContentProtection,
    WindowTabbing,
    DockMenu,
    WindowGeometry,
    WindowPosition,
    WindowLevel,
    WindowAppearance,
    RequestAttention,
    FramelessWindow,
    OverlayTitleBar,
    TransparentWindow,
    WindowMaterial,
    DragRegion,
    StatusItem,
    AppProgress,
    DockVisibility,
    Monitors,
    DynamicShortcuts,
    ListSections,
    ShareActions,
};
inline constexpr std::size_t CAP_COUNT = 91;

// The value's name.
std::string_view debug_text(Cap cap);
std::optional<Cap> cap_from_name(std::string_view name);

// A second, stable number 0 … 90 for each capability (a permutation of the
// declaration order).
std::uint8_t cap_ordinal(Cap cap);

// The answers of a desktop toolkit with the full feature set: everything
// native except the pull-to-refresh and pager family and covers (composed)
// and nine features no desktop platform offers. The recording toolkit starts
// from this table; a real backend fills its own.
Support full_desktop_support(Cap cap);

} // namespace zub_spec
