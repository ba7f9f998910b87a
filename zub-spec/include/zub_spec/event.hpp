#pragma once

// Input from the toolkit to the engine. A backend reports one NodeId and one
// Event at a time through the event sink; the variant order is fixed (55).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_spec/a11y.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/present.hpp>

namespace zub_spec {

// The edge of a list row a swipe action belongs to.
enum class SwipeEdge : std::uint8_t { Leading, Trailing };

namespace events {

#define ZUB_EVENT_EQ(T) friend bool operator==(const T&, const T&) = default

// x and y are points in the node's own space, origin at the top left.
struct Pressed { ZUB_EVENT_EQ(Pressed); };
struct TextChanged { std::string text; ZUB_EVENT_EQ(TextChanged); };
struct Submitted { ZUB_EVENT_EQ(Submitted); };
struct Toggled { bool on = false; ZUB_EVENT_EQ(Toggled); };
struct ValueChanged { double value = 0; ZUB_EVENT_EQ(ValueChanged); };
struct ValueCommitted { double value = 0; ZUB_EVENT_EQ(ValueCommitted); };
struct Selected { std::size_t index = 0; ZUB_EVENT_EQ(Selected); };
struct Activated { std::size_t row = 0; ZUB_EVENT_EQ(Activated); };
struct UndoRedo { bool redo = false; ZUB_EVENT_EQ(UndoRedo); };
struct EditCommand { EditOp op = EditOp::Cut; ZUB_EVENT_EQ(EditCommand); };
struct RowsSelected { std::vector<std::size_t> rows; ZUB_EVENT_EQ(RowsSelected); }; // ascending
struct Focus { bool gained = false; ZUB_EVENT_EQ(Focus); };
// button: 1 the primary button, 2 the middle one.
struct Tap {
    double x = 0, y = 0;
    std::uint8_t button = 1;
    ZUB_EVENT_EQ(Tap);
};
struct LinkClicked { std::string target; ZUB_EVENT_EQ(LinkClicked); };
struct LongPress { double x = 0, y = 0; ZUB_EVENT_EQ(LongPress); };
// The second point goes to the composed menu unchanged.
struct MenuRequested { double x = 0, y = 0, x2 = 0, y2 = 0; ZUB_EVENT_EQ(MenuRequested); };
// dx, dy: translation since the gesture began.
struct Drag { double x = 0, y = 0, dx = 0, dy = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(Drag); };
// scale is 1 + magnification.
struct Pinch { double scale = 1, x = 0, y = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(Pinch); };
// Radians, clockwise positive, accumulated since the gesture began.
struct Rotate { double angle = 0, x = 0, y = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(Rotate); };
struct ScrollWheel { double dx = 0, dy = 0, x = 0, y = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(ScrollWheel); };
struct Hover { double x = 0, y = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(Hover); };
struct PointReport { double a = 0, b = 0; ZUB_EVENT_EQ(PointReport); };
struct Resized { double width = 0, height = 0; ZUB_EVENT_EQ(Resized); };
struct Back { bool flag = false; ZUB_EVENT_EQ(Back); };
struct PresentationChanged { std::uint8_t presentation = 0; ZUB_EVENT_EQ(PresentationChanged); };
struct KeyInput { KeyEvent key; ZUB_EVENT_EQ(KeyInput); };
struct PointPhaseReport { double a = 0, b = 0; Phase phase = Phase::Began; ZUB_EVENT_EQ(PointPhaseReport); };
// The content size below the title bar.
struct WindowResized { double width = 0, height = 0; ZUB_EVENT_EQ(WindowResized); };
struct Navigate { std::string route; ZUB_EVENT_EQ(Navigate); };
struct Presented { PresentResult result; std::uint64_t presentation = 0; ZUB_EVENT_EQ(Presented); };
struct ImageDecoded { std::uint64_t request = 0; DecodeResult result; ZUB_EVENT_EQ(ImageDecoded); };
struct ImageEncoded { EncodeResult result; std::uint64_t request = 0; ZUB_EVENT_EQ(ImageEncoded); };
struct BitmapRendered { std::uint64_t request = 0; BitmapResult result; ZUB_EVENT_EQ(BitmapRendered); };
struct PdfRendered { PdfResult result; std::uint64_t request = 0; ZUB_EVENT_EQ(PdfRendered); };
// `name` is a fixed text with static storage (one of the names below, or a
// renderer's own constant); receivers match on it.
struct Custom { std::string text; std::string_view name; double number = 0; ZUB_EVENT_EQ(Custom); };
struct MenuCommand { std::uint64_t action = 0; ZUB_EVENT_EQ(MenuCommand); };
struct ToolbarChanged { ToolbarValue value; std::uint64_t action = 0; ZUB_EVENT_EQ(ToolbarChanged); };
struct SearchChanged { std::string text; ZUB_EVENT_EQ(SearchChanged); };
struct SearchScope { std::size_t index = 0; ZUB_EVENT_EQ(SearchScope); };
struct IndexReport { std::size_t index = 0; ZUB_EVENT_EQ(IndexReport); };
struct SearchSubmitted { std::string text; ZUB_EVENT_EQ(SearchSubmitted); };
struct LifecyclePhase { Lifecycle phase = Lifecycle::WillLaunch; ZUB_EVENT_EQ(LifecyclePhase); };
struct WindowClosing { ZUB_EVENT_EQ(WindowClosing); };
struct WindowKey { bool key = false; ZUB_EVENT_EQ(WindowKey); };
struct WindowStateChanged { WindowState state = WindowState::Normal; ZUB_EVENT_EQ(WindowStateChanged); };
struct RowMoved { std::size_t from = 0, to = 0; ZUB_EVENT_EQ(RowMoved); };
// The roles of the indexes follow the sidebar's regrouping rules.
struct RowRegrouped { std::optional<std::size_t> group; std::size_t first = 0, second = 0; ZUB_EVENT_EQ(RowRegrouped); };
struct RowDeleted { std::size_t row = 0; ZUB_EVENT_EQ(RowDeleted); };
struct SidebarNotice { ZUB_EVENT_EQ(SidebarNotice); };
// `action` is the position in the row's action list for that edge.
struct SwipeAction { std::size_t row = 0, action = 0; SwipeEdge edge = SwipeEdge::Leading; ZUB_EVENT_EQ(SwipeAction); };
struct CoverDismissed { ZUB_EVENT_EQ(CoverDismissed); };
struct FlagReport { std::uint8_t flag = 0; ZUB_EVENT_EQ(FlagReport); };
struct Disclosure { std::uint64_t token = 0; bool expanded = false; ZUB_EVENT_EQ(Disclosure); };
// No parent means the top level.
struct TreeMoved { std::optional<std::uint64_t> parent; std::optional<std::size_t> index; std::uint64_t node = 0; ZUB_EVENT_EQ(TreeMoved); };
struct TreeSelected { std::vector<std::uint64_t> tokens; ZUB_EVENT_EQ(TreeSelected); };

#undef ZUB_EVENT_EQ

// Names carried by Custom events.
inline constexpr std::string_view LIST_FIRST_VISIBLE = "zub-list-first-visible";
inline constexpr std::string_view PULL_REFRESH_BEGIN = "pullrefresh:begin";
inline constexpr std::string_view STEPPER_VALUE = "stepper:value";
inline constexpr std::string_view DATE_PICKER_VALUE = "datepicker:value";
inline constexpr std::string_view TIME_PICKER_VALUE = "timepicker:value";
inline constexpr std::string_view COLOR_PICKER_VALUE = "colorpicker:value";
inline constexpr std::string_view SETTINGS_SELECT = "zub-piece-settings:select";
inline constexpr std::string_view TAB_MOVE = "zub:tab-move";
inline constexpr std::string_view TAB_CLOSE = "zub:tab-close";
inline constexpr std::string_view TAB_NEW = "zub:tab-new";
inline constexpr std::string_view WEBVIEW_STATE = "webview:state";
inline constexpr std::string_view WEBVIEW_NEW_TAB = "webview:new-tab";
inline constexpr std::string_view WEBVIEW_BLOCKED = "webview:blocked";
inline constexpr std::string_view WEBVIEW_MEDIA = "webview:media";
inline constexpr std::string_view WEBVIEW_MESSAGE = "webview:message";
// A text field's selection, "start,end" in characters, ascending.
inline constexpr std::string_view TEXT_SELECTION = "zub:text-selection";

} // namespace events

class Event {
public:
    using Variant = std::variant<
        events::Pressed, events::TextChanged, events::Submitted, events::Toggled, events::ValueChanged,
        events::ValueCommitted, events::Selected, events::Activated, events::UndoRedo, events::EditCommand,
        events::RowsSelected, events::Focus, events::Tap, events::LinkClicked, events::LongPress,
        events::MenuRequested, events::Drag, events::Pinch, events::Rotate, events::ScrollWheel, events::Hover,
        events::PointReport, events::Resized, events::Back, events::PresentationChanged, events::KeyInput,
        events::PointPhaseReport, events::WindowResized, events::Navigate, events::Presented, events::ImageDecoded,
        events::ImageEncoded, events::BitmapRendered, events::PdfRendered, events::Custom, events::MenuCommand,
        events::ToolbarChanged, events::SearchChanged, events::SearchScope, events::IndexReport,
        events::SearchSubmitted, events::LifecyclePhase, events::WindowClosing, events::WindowKey,
        events::WindowStateChanged, events::RowMoved, events::RowRegrouped, events::RowDeleted,
        events::SidebarNotice, events::SwipeAction, events::CoverDismissed, events::FlagReport, events::Disclosure,
        events::TreeMoved, events::TreeSelected>;

    static constexpr std::size_t VARIANT_COUNT = std::variant_size_v<Variant>;

    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&>>>
    Event(T&& payload) : m_value(std::forward<T>(payload))
    {
    }

    // The variant's position in the fixed order.
    std::size_t index() const { return m_value.index(); }
    // The variant's name ("Pressed", "KeyInput", …).
    std::string_view name() const { return variant_name(index()); }
    static std::string_view variant_name(std::size_t index);

    template <class T>
    bool is() const { return std::holds_alternative<T>(m_value); }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&m_value); }
    template <class T>
    T* get_if() { return std::get_if<T>(&m_value); }

    const Variant& value() const { return m_value; }

    // Same variant, payloads equal field by field; floats compare as floats,
    // so a NaN payload never equals itself.
    friend bool operator==(const Event&, const Event&) = default;

private:
    Variant m_value;
};

// The engine installs one sink before the first node is realised; a backend
// without a sink drops what it would report.
using EventSink = zub_base::SharedFunction<void(NodeId, Event)>;

} // namespace zub_spec
