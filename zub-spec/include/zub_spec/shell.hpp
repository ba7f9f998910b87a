#pragma once

// Values of the application shell that the toolkit's window, dock, status,
// sharing, appearance and snapshot operations take and return.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_geometry/color.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_spec/a11y.hpp>
#include <zub_spec/icon.hpp>
#include <zub_spec/image.hpp>
#include <zub_spec/menu.hpp>
#include <zub_spec/window_options.hpp>

namespace zub_spec {

// A change given to `apply_window`. The state applies only when it differs
// from the window's current one.
struct WindowSetting {
    struct ShowState { WindowState state; friend bool operator==(const ShowState&, const ShowState&) = default; };
    struct ContentProtected { bool on; friend bool operator==(const ContentProtected&, const ContentProtected&) = default; };
    struct PlaceFrame {
        std::optional<zub_geometry::Point> top_left;
        std::optional<WindowSize> content_size;
        friend bool operator==(const PlaceFrame&, const PlaceFrame&) = default;
    };
    struct SizeLimits {
        std::optional<WindowSize> min;
        std::optional<WindowSize> max;
        friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
    };
    struct Floating { bool on; friend bool operator==(const Floating&, const Floating&) = default; };
    struct OnAllWorkspaces { bool on; friend bool operator==(const OnAllWorkspaces&, const OnAllWorkspaces&) = default; };
    struct SkipTaskbar { bool on; friend bool operator==(const SkipTaskbar&, const SkipTaskbar&) = default; };
    struct Resizable { bool on; friend bool operator==(const Resizable&, const Resizable&) = default; };
    struct Minimizable { bool on; friend bool operator==(const Minimizable&, const Minimizable&) = default; };
    struct Maximizable { bool on; friend bool operator==(const Maximizable&, const Maximizable&) = default; };
    struct Closable { bool on; friend bool operator==(const Closable&, const Closable&) = default; };
    struct Visible { bool on; friend bool operator==(const Visible&, const Visible&) = default; };
    struct AppearanceMode { std::uint8_t mode; friend bool operator==(const AppearanceMode&, const AppearanceMode&) = default; };
    struct RequestAttention { std::uint8_t level; friend bool operator==(const RequestAttention&, const RequestAttention&) = default; };
    struct Chrome { TitleBarStyle style; friend bool operator==(const Chrome&, const Chrome&) = default; };

    std::variant<ShowState, ContentProtected, PlaceFrame, SizeLimits, Floating, OnAllWorkspaces, SkipTaskbar,
                 Resizable, Minimizable, Maximizable, Closable, Visible, AppearanceMode, RequestAttention, Chrome>
        value;
    friend bool operator==(const WindowSetting&, const WindowSetting&) = default;
};

// The badge of the application icon.
struct Badge {
    struct None { friend bool operator==(const None&, const None&) = default; };
    struct Count { std::uint64_t count; friend bool operator==(const Count&, const Count&) = default; };
    struct Dot { friend bool operator==(const Dot&, const Dot&) = default; };
    struct Text { std::string text; friend bool operator==(const Text&, const Text&) = default; };
    std::variant<None, Count, Dot, Text> value;

    // What the icon shows: a count in decimal (0 shows nothing), "•" for a
    // dot, the text (empty shows nothing); none for no badge.
    std::optional<std::string> shown_text() const;
    friend bool operator==(const Badge&, const Badge&) = default;
};

enum class ProgressState : std::uint8_t { Cleared, Indeterminate, Determinate, Paused, Error };
// A determinate value shown on the icon: clamped to 0 … 1 (NaN shows 0).
double clamp_progress(double value);

struct UndoState {
    std::string undo_title {};
    std::string redo_title {};
    bool can_undo = false;
    bool can_redo = false;
    friend bool operator==(const UndoState&, const UndoState&) = default;
};

// Which edit commands are available, one bit each.
struct EditState {
    static constexpr std::uint32_t CUT = 1;
    static constexpr std::uint32_t COPY = 2;
    static constexpr std::uint32_t PASTE = 4;
    static constexpr std::uint32_t SELECT_ALL = 8;
    std::uint32_t bits = 0;
    bool allows(std::uint32_t command) const { return (bits & command) != 0; }
    friend bool operator==(const EditState&, const EditState&) = default;
};

struct StatusItemSpec {
    std::string id {};
    std::string title {}; // beside the image
    std::string tooltip {}; // empty: none; also the description of a symbol icon
    std::vector<MenuItem> menu {};
    std::optional<Icon> icon {};
    std::optional<StatusImage> image {};
    bool click = false; // no menu: a click is reported as an event
    std::uint64_t action = 0; // the menu action a click runs; 0: none
    bool template_image = false; // tinted by the menu bar
    friend bool operator==(const StatusItemSpec&, const StatusItemSpec&) = default;
};

struct Monitor {
    std::string id {}; // the display's number
    std::string name {};
    zub_geometry::Rect frame {}; // top-left desktop coordinates
    zub_geometry::Rect visible_frame {}; // without menu bar and dock
    double scale = 1; // backing pixels per point
    bool primary = false;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

struct ShareAction {
    std::string title {};
    std::uint64_t action = 0;
    Symbol symbol = Symbol::Share;
    friend bool operator==(const ShareAction&, const ShareAction&) = default;
};

struct ShareSpec {
    std::string url {};
    std::string subject {}; // not read by every backend
    std::vector<ShareAction> actions {};
    friend bool operator==(const ShareSpec&, const ShareSpec&) = default;
};

// An application that can open an address.
struct Application {
    std::string id {};
    std::string name {};
    friend bool operator==(const Application&, const Application&) = default;
};

// Sorted by display name compared in lower case, repeated entries removed.
std::vector<Application> sorted_for_display(std::vector<Application> apps);

struct ApplicationError {
    enum class Kind : std::uint8_t { BadAddress, NotFound, Failed };
    Kind kind = Kind::Failed;
    std::string detail {};
    std::string message() const;
    friend bool operator==(const ApplicationError&, const ApplicationError&) = default;
};

enum class SystemColor : std::uint8_t { Accent, Label, SecondaryLabel, WindowBackground, ControlBackground };
enum class Appearance : std::uint8_t { Light, Dark, System };
// The opaque colour used when the platform's colour cannot be converted to sRGB
// (System counts as light: the backend resolves the effective appearance first).
zub_geometry::Color system_color_fallback(SystemColor role, Appearance appearance);

struct LauncherShortcut {
    std::string id {};
    std::string title {};
    std::string subtitle {};
    std::optional<Icon> icon {};
    friend bool operator==(const LauncherShortcut&, const LauncherShortcut&) = default;
};

// An image of window content: 8-bit RGBA rows of width × 4 bytes.
class NativeSnapshot : public RgbaImage {
public:
    static zub_base::Result<NativeSnapshot, PixelDataError> make(std::uint32_t width, std::uint32_t height,
                                                                 double scale, SharedBytes rgba);

private:
    using RgbaImage::RgbaImage;
};

inline constexpr std::string_view NO_WINDOW_CONTENT = "no window content";

} // namespace zub_spec
