#pragma once

// Per-node input set-up values: pointer cursors, text-input traits, and the
// native reading of a node's state as its view holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <zub_base/unique_function.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_spec/a11y.hpp>

namespace zub_spec {

struct Cursor {
    // Numbered 0 … 24 in this order.
    enum class Standard : std::uint8_t {
        Default, // removes the view's cursor registration
        Pointer,
        Text,
        VerticalText,
        Crosshair,
        Grab,
        Move,
        Grabbing,
        NotAllowed,
        Wait,
        Progress,
        Help,
        ContextMenu,
        Copy,
        Alias,
        Cell,
        ZoomIn,
        ZoomOut,
        Hidden, // the pointer is hidden while over the view
        ResizeUpDown,
        ResizeLeftRight,
        ResizeDiagonalUp, // top-right to bottom-left
        ResizeDiagonalDown, // top-left to bottom-right
        ColumnResize,
        RowResize,
    };
    struct Named {
        std::string name; // a platform cursor name
        friend bool operator==(const Named&, const Named&) = default;
    };
    std::variant<Standard, Named> value = Standard::Default;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct InputTraits {
    enum class ContentType : std::uint8_t {
        None,
        Name,
        Email,
        Url,
        Telephone,
        Address,
        Number,
        Username,
        Password,
        NewPassword,
        OneTimeCode,
    };
    // Read by toolkits with on-screen keyboards.
    std::uint32_t keyboard = 0;
    std::uint32_t capitalization = 0;
    std::uint8_t return_key = 0;
    bool secure = false;
    bool read_only = false;
    ContentType content_type = ContentType::None;
    friend bool operator==(const InputTraits&, const InputTraits&) = default;
};

// What a node's view shows now: automation and accessibility read this, not
// what the engine last set.
struct NativeReading {
    std::optional<double> number {};
    std::optional<zub_geometry::Rect> frame {};
    std::optional<std::string> label {};
    std::optional<std::string> value {};
    std::optional<std::string> identifier {};
    std::optional<std::string> text {};
    Role role {};
    bool focused = false;
    bool selected = false;
    std::optional<bool> checked {};
    std::optional<bool> enabled {};
    bool visible = true;
    friend bool operator==(const NativeReading&, const NativeReading&) = default;
};

// What the display reports for one frame, in seconds: when the frame will be
// shown (when the display knows it) and the frame's time.
struct FrameStamp {
    std::optional<double> target {};
    double timestamp = 0;
    friend bool operator==(const FrameStamp&, const FrameStamp&) = default;
};

// Runs at each display frame of the view's window with `frame_timestamp`;
// answers whether it wants further frames.
using FrameCallback = zub_base::UniqueFunction<bool(double timestamp)>;

} // namespace zub_spec
