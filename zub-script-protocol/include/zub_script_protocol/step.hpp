#pragma once

// The 62 step operations of the automation protocol. A step is one JSON
// object whose member "op" names the operation and whose other members are
// its fields. Each operation lists its fields once, in declaration order, in
// `fields`: the readers and writers of the protocol walk that list.
//
//   req  required; absence is a "missing field" error
//   opt  std::optional: may be absent or null
//   def  has the member's initial value as its default; null is refused
//   hide as def, and left out of the value form when false

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <zub_script_protocol/json_value.hpp>
#include <zub_script_protocol/memory.hpp>

namespace zub_script_protocol {

// x, y: a point or an offset.
using Pair = std::array<double, 2>;
using Texts = std::vector<std::string>;
using memory::MemorySize;

enum class DialogMode : std::uint8_t { Native, Scripted };
enum class ShotPolicy : std::uint8_t { Never, OnFailure, Always };
// What a step does when its element is not there: fails, or passes over it
// (the wire's `if_present: true`).
enum class IfAbsent : std::uint8_t { Fail, Skip };

namespace ops {

#define ZUB_STEP_OP(Type, name_text)                                                                                   \
    static constexpr std::string_view NAME = name_text;                                                               \
    friend bool operator==(const Type&, const Type&) = default

struct IdCatalog {
    ZUB_STEP_OP(IdCatalog, "id_catalog");
    template <class V> void fields(V&) {}
};
struct IdMounted {
    ZUB_STEP_OP(IdMounted, "id_mounted");
    template <class V> void fields(V&) {}
};
struct WaitFor {
    ZUB_STEP_OP(WaitFor, "wait_for");
    std::string id;
    std::optional<double> timeout_secs;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("timeout_secs", timeout_secs); }
};
struct WaitIdle {
    ZUB_STEP_OP(WaitIdle, "wait_idle");
    template <class V> void fields(V&) {}
};
struct MemoryUsage {
    ZUB_STEP_OP(MemoryUsage, "memory_usage");
    std::optional<MemorySize> fail_if_above;
    template <class V> void fields(V& v) { v.opt("fail_if_above", fail_if_above); }
};
struct MemoryWatch {
    ZUB_STEP_OP(MemoryWatch, "memory_watch");
    std::uint64_t interval_ms = 0;
    template <class V> void fields(V& v) { v.req("interval_ms", interval_ms); }
};
struct ScrollTo {
    ZUB_STEP_OP(ScrollTo, "scroll_to");
    std::string id;
    std::optional<std::string> edge;
    std::optional<double> x;
    std::optional<double> y;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("edge", edge), v.opt("x", x), v.opt("y", y); }
};
struct Tap {
    ZUB_STEP_OP(Tap, "tap");
    std::string id;
    IfAbsent if_absent = IfAbsent::Fail;
    std::optional<std::uint32_t> repeat;
    std::optional<Pair> at;
    Texts modifiers;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.def("if_present", if_absent), v.opt("repeat", repeat), v.opt("at", at),
            v.def("modifiers", modifiers);
    }
};
struct Key {
    ZUB_STEP_OP(Key, "key");
    std::string key;
    std::optional<std::string> id;
    Texts modifiers;
    template <class V> void fields(V& v) { v.req("key", key), v.opt("id", id), v.def("modifiers", modifiers); }
};
struct Drag {
    ZUB_STEP_OP(Drag, "drag");
    std::string id;
    Pair from {};
    Pair to {};
    std::optional<std::uint32_t> steps;
    Texts modifiers;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.req("from", from), v.req("to", to), v.opt("steps", steps), v.def("modifiers", modifiers);
    }
};
struct Hover {
    ZUB_STEP_OP(Hover, "hover");
    std::string id;
    std::optional<Pair> at;
    bool leave = false;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("at", at), v.def("leave", leave); }
};
struct Pan {
    ZUB_STEP_OP(Pan, "pan");
    std::string id;
    Pair by {};
    std::optional<std::uint32_t> steps;
    template <class V> void fields(V& v) { v.req("id", id), v.req("by", by), v.opt("steps", steps); }
};
struct Pinch {
    ZUB_STEP_OP(Pinch, "pinch");
    std::string id;
    double scale = 0;
    std::optional<std::uint32_t> steps;
    template <class V> void fields(V& v) { v.req("id", id), v.req("scale", scale), v.opt("steps", steps); }
};
struct Rotate {
    ZUB_STEP_OP(Rotate, "rotate");
    std::string id;
    double rotation = 0;
    std::optional<std::uint32_t> steps;
    template <class V> void fields(V& v) { v.req("id", id), v.req("rotation", rotation), v.opt("steps", steps); }
};
struct Submit {
    ZUB_STEP_OP(Submit, "submit");
    std::string id;
    template <class V> void fields(V& v) { v.req("id", id); }
};
struct Input {
    ZUB_STEP_OP(Input, "input");
    std::string id;
    std::optional<std::string> text;
    std::optional<std::string> key;
    std::optional<Args> args;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("text", text), v.opt("key", key), v.opt("args", args); }
};
struct SetValue {
    ZUB_STEP_OP(SetValue, "set_value");
    std::string id;
    double value = 0;
    template <class V> void fields(V& v) { v.req("id", id), v.req("value", value); }
};
struct Toggle {
    ZUB_STEP_OP(Toggle, "toggle");
    std::string id;
    std::optional<bool> value;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("value", value); }
};
struct Activate {
    ZUB_STEP_OP(Activate, "activate");
    std::string id;
    std::uint64_t index = 0;
    template <class V> void fields(V& v) { v.req("id", id), v.req("index", index); }
};
struct Select {
    ZUB_STEP_OP(Select, "select");
    std::string id;
    std::int64_t index = 0;
    IfAbsent if_absent = IfAbsent::Fail;
    template <class V>
    void fields(V& v)
    {
        v.req("id", id), v.req("index", index), v.hide("if_present", if_absent);
    }
};
struct Reorder {
    ZUB_STEP_OP(Reorder, "reorder");
    std::string id;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    template <class V> void fields(V& v) { v.req("id", id), v.req("from", from), v.req("to", to); }
};
struct Undo {
    ZUB_STEP_OP(Undo, "undo");
    template <class V> void fields(V&) {}
};
struct Redo {
    ZUB_STEP_OP(Redo, "redo");
    template <class V> void fields(V&) {}
};
struct Expand {
    ZUB_STEP_OP(Expand, "expand");
    std::string id;
    std::string row;
    bool expanded = true;
    template <class V> void fields(V& v) { v.req("id", id), v.req("row", row), v.def("expanded", expanded); }
};
struct TreeMove {
    ZUB_STEP_OP(TreeMove, "tree_move");
    std::string id;
    std::string row;
    std::optional<std::string> parent;
    std::optional<std::uint64_t> index;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.req("row", row), v.opt("parent", parent), v.opt("index", index);
    }
};
struct DeleteRow {
    ZUB_STEP_OP(DeleteRow, "delete_row");
    std::string id;
    std::uint64_t row = 0;
    template <class V> void fields(V& v) { v.req("id", id), v.req("row", row); }
};
struct SwipeRow {
    ZUB_STEP_OP(SwipeRow, "swipe_row");
    std::string id;
    std::uint64_t row = 0;
    std::optional<std::string> edge;
    std::uint64_t action = 0;
    std::optional<std::string> label;
    std::optional<std::string> key;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.req("row", row), v.opt("edge", edge), v.def("action", action), v.opt("label", label),
            v.opt("key", key);
    }
};
struct WebEval {
    ZUB_STEP_OP(WebEval, "web_eval");
    std::string id;
    std::string script;
    std::optional<std::string> contains;
    std::optional<std::string> text;
    std::optional<double> timeout_secs;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.req("script", script), v.opt("contains", contains), v.opt("text", text),
            v.opt("timeout_secs", timeout_secs);
    }
};
struct ContextMenu {
    ZUB_STEP_OP(ContextMenu, "context_menu");
    std::string id;
    IfAbsent if_absent = IfAbsent::Fail;
    std::optional<std::string> item_id;
    std::optional<std::string> item;
    std::optional<std::string> key;
    std::optional<Texts> path;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.def("if_present", if_absent), v.opt("item_id", item_id), v.opt("item", item),
            v.opt("key", key), v.opt("path", path);
    }
};
struct Menu {
    ZUB_STEP_OP(Menu, "menu");
    std::optional<std::string> id;
    std::optional<std::string> item;
    std::optional<std::string> key;
    std::optional<Texts> path;
    template <class V> void fields(V& v) { v.opt("id", id), v.opt("item", item), v.opt("key", key), v.opt("path", path); }
};
struct Toolbar {
    ZUB_STEP_OP(Toolbar, "toolbar");
    std::string item;
    std::optional<std::string> text;
    std::optional<std::string> key;
    std::optional<Args> args;
    std::optional<bool> on;
    std::optional<std::uint64_t> index;
    bool submit = false;
    template <class V> void fields(V& v)
    {
        v.req("item", item), v.opt("text", text), v.opt("key", key), v.opt("args", args), v.opt("on", on),
            v.opt("index", index), v.def("submit", submit);
    }
};
struct AssertVisible {
    ZUB_STEP_OP(AssertVisible, "assert_visible");
    std::string id;
    template <class V> void fields(V& v) { v.req("id", id); }
};
struct AssertMissing {
    ZUB_STEP_OP(AssertMissing, "assert_missing");
    std::string id;
    template <class V> void fields(V& v) { v.req("id", id); }
};
struct AssertHidden {
    ZUB_STEP_OP(AssertHidden, "assert_hidden");
    std::string id;
    template <class V> void fields(V& v) { v.req("id", id); }
};
struct AssertText {
    ZUB_STEP_OP(AssertText, "assert_text");
    std::string id;
    std::optional<std::string> text;
    std::optional<std::string> key;
    std::optional<Args> args;
    std::optional<double> timeout_secs;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.opt("text", text), v.opt("key", key), v.opt("args", args),
            v.opt("timeout_secs", timeout_secs);
    }
};
struct AssertValue {
    ZUB_STEP_OP(AssertValue, "assert_value");
    std::string id;
    JsonValue value; // any JSON value, null included
    template <class V> void fields(V& v) { v.req("id", id), v.req("value", value); }
};
struct AssertFrame {
    ZUB_STEP_OP(AssertFrame, "assert_frame");
    std::string id;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::string> relative_to;
    std::optional<double> tolerance;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.opt("width", width), v.opt("height", height), v.opt("x", x), v.opt("y", y),
            v.opt("relative_to", relative_to), v.opt("tolerance", tolerance);
    }
};
struct SamplePixel {
    ZUB_STEP_OP(SamplePixel, "sample_pixel");
    std::string id;
    double x = 0;
    double y = 0;
    std::string color;
    std::optional<std::uint8_t> tolerance;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.req("x", x), v.req("y", y), v.req("color", color), v.opt("tolerance", tolerance);
    }
};
struct AssertOpenedUrl {
    ZUB_STEP_OP(AssertOpenedUrl, "assert_opened_url");
    std::string url;
    template <class V> void fields(V& v) { v.req("url", url); }
};
struct AssertAnnounced {
    ZUB_STEP_OP(AssertAnnounced, "assert_announced");
    std::string text;
    template <class V> void fields(V& v) { v.req("text", text); }
};
struct AssertNative {
    ZUB_STEP_OP(AssertNative, "assert_native");
    std::string id;
    std::optional<std::string> text;
    std::optional<double> number;
    std::optional<bool> checked;
    std::optional<bool> enabled;
    std::optional<bool> visible;
    template <class V> void fields(V& v)
    {
        v.req("id", id), v.opt("text", text), v.opt("number", number), v.opt("checked", checked),
            v.opt("enabled", enabled), v.opt("visible", visible);
    }
};
struct AssertNoPlaceholders {
    ZUB_STEP_OP(AssertNoPlaceholders, "assert_no_placeholders");
    Texts allow;
    template <class V> void fields(V& v) { v.def("allow", allow); }
};
struct CloseWindow {
    ZUB_STEP_OP(CloseWindow, "close_window");
    std::optional<std::string> window;
    template <class V> void fields(V& v) { v.opt("window", window); }
};
struct Screenshot {
    ZUB_STEP_OP(Screenshot, "screenshot");
    std::string name;
    std::optional<std::string> window;
    bool in_process = true;
    template <class V> void fields(V& v) { v.req("name", name), v.opt("window", window), v.def("in_process", in_process); }
};
struct Pause {
    ZUB_STEP_OP(Pause, "pause");
    double secs = 0;
    template <class V> void fields(V& v) { v.req("secs", secs); }
};
struct DeepLink {
    ZUB_STEP_OP(DeepLink, "deep_link");
    std::string url;
    template <class V> void fields(V& v) { v.req("url", url); }
};
struct OpenUrl {
    ZUB_STEP_OP(OpenUrl, "open_url");
    std::string url;
    template <class V> void fields(V& v) { v.req("url", url); }
};
struct Navigate {
    ZUB_STEP_OP(Navigate, "navigate");
    std::string route;
    template <class V> void fields(V& v) { v.req("route", route); }
};
struct NavBack {
    ZUB_STEP_OP(NavBack, "nav_back");
    bool native = false;
    template <class V> void fields(V& v) { v.hide("native", native); }
};
struct AssertRoute {
    ZUB_STEP_OP(AssertRoute, "assert_route");
    std::string route;
    template <class V> void fields(V& v) { v.req("route", route); }
};
struct SetDialogMode {
    ZUB_STEP_OP(SetDialogMode, "dialog_mode");
    DialogMode mode = DialogMode::Native;
    template <class V> void fields(V& v) { v.req("mode", mode); }
};
struct AssertNotPresented {
    ZUB_STEP_OP(AssertNotPresented, "assert_not_presented");
    template <class V> void fields(V&) {}
};
struct AssertPresented {
    ZUB_STEP_OP(AssertPresented, "assert_presented");
    std::optional<std::string> title;
    template <class V> void fields(V& v) { v.opt("title", title); }
};
struct Respond {
    ZUB_STEP_OP(Respond, "respond");
    std::optional<std::int64_t> button;
    std::optional<std::string> text;
    std::optional<std::string> path;
    bool dismiss = false;
    template <class V> void fields(V& v)
    {
        v.opt("button", button), v.opt("text", text), v.opt("path", path), v.def("dismiss", dismiss);
    }
};
struct A11yAudit {
    ZUB_STEP_OP(A11yAudit, "a11y_audit");
    std::optional<std::string> id;
    template <class V> void fields(V& v) { v.opt("id", id); }
};
struct Tests {
    ZUB_STEP_OP(Tests, "tests");
    template <class V> void fields(V&) {}
};
struct RunTests {
    ZUB_STEP_OP(RunTests, "run_tests");
    Texts filter;
    ShotPolicy shots = ShotPolicy::OnFailure;
    std::optional<double> timeout_secs;
    std::optional<double> case_timeout_secs;
    template <class V> void fields(V& v)
    {
        v.def("filter", filter), v.def("shots", shots), v.opt("timeout_secs", timeout_secs),
            v.opt("case_timeout_secs", case_timeout_secs);
    }
};
struct Focus {
    ZUB_STEP_OP(Focus, "focus");
    std::string id;
    std::optional<bool> focused;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("focused", focused); }
};
struct AssertFocused {
    ZUB_STEP_OP(AssertFocused, "assert_focused");
    std::string id;
    std::optional<bool> focused;
    template <class V> void fields(V& v) { v.req("id", id), v.opt("focused", focused); }
};
struct ExpectExit {
    ZUB_STEP_OP(ExpectExit, "expect_exit");
    std::optional<double> within;
    template <class V> void fields(V& v) { v.opt("within", within); }
};
struct SizeClass {
    ZUB_STEP_OP(SizeClass, "size_class");
    std::string width;
    std::optional<std::string> height;
    template <class V> void fields(V& v) { v.req("width", width), v.opt("height", height); }
};
struct Resize {
    ZUB_STEP_OP(Resize, "resize");
    std::optional<double> width;
    std::optional<double> height;
    bool restore = false;
    template <class V> void fields(V& v) { v.opt("width", width), v.opt("height", height), v.def("restore", restore); }
};

#undef ZUB_STEP_OP

} // namespace ops

// In declaration order: the index is the operation's ordinal.
using StepVariant = std::variant<
    ops::IdCatalog, ops::IdMounted, ops::WaitFor, ops::WaitIdle, ops::MemoryUsage, ops::MemoryWatch, ops::ScrollTo,
    ops::Tap, ops::Key, ops::Drag, ops::Hover, ops::Pan, ops::Pinch, ops::Rotate, ops::Submit, ops::Input,
    ops::SetValue, ops::Toggle, ops::Activate, ops::Select, ops::Reorder, ops::Undo, ops::Redo, ops::Expand,
    ops::TreeMove, ops::DeleteRow, ops::SwipeRow, ops::WebEval, ops::ContextMenu, ops::Menu, ops::Toolbar,
    ops::AssertVisible, ops::AssertMissing, ops::AssertHidden, ops::AssertText, ops::AssertValue, ops::AssertFrame,
    ops::SamplePixel, ops::AssertOpenedUrl, ops::AssertAnnounced, ops::AssertNative, ops::AssertNoPlaceholders,
    ops::CloseWindow, ops::Screenshot, ops::Pause, ops::DeepLink, ops::OpenUrl, ops::Navigate, ops::NavBack,
    ops::AssertRoute, ops::SetDialogMode, ops::AssertNotPresented, ops::AssertPresented, ops::Respond,
    ops::A11yAudit, ops::Tests, ops::RunTests, ops::Focus, ops::AssertFocused, ops::ExpectExit, ops::SizeClass,
    ops::Resize>;

inline constexpr std::size_t OP_COUNT = std::variant_size_v<StepVariant>;

struct Step {
    StepVariant value;

    template <class T>
        requires std::is_constructible_v<StepVariant, T&&> && (!std::is_same_v<std::decay_t<T>, Step>)
    Step(T&& op) : value(std::forward<T>(op))
    {
    }

    // The operation's name ("tap", …) and its ordinal.
    std::string_view op() const;
    std::size_t ordinal() const { return value.index(); }

    template <class T>
    const T* get_if() const { return std::get_if<T>(&value); }

    // The element ids the step names: the strings of its members "id",
    // "relative_to" and "item_id" (each when present), then a toolbar's item.
    std::vector<std::string> element_references() const;

    friend bool operator==(const Step&, const Step&) = default;
};

// The names of every operation, in declaration order.
const std::array<std::string_view, OP_COUNT>& op_names();

std::string_view name_of(DialogMode mode);
std::string_view name_of(ShotPolicy policy);

} // namespace zub_script_protocol
