#pragma once

// How a window looks and behaves when it opens; for the main window also the
// launch-wide facts the framework needs before anything is built.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zub_spec {

struct WindowPosition {
    struct Default {
        friend bool operator==(const Default&, const Default&) = default;
    }; // cascaded from the key window, or placed as the platform does
    struct Centered {
        friend bool operator==(const Centered&, const Centered&) = default;
    };
    struct At {
        double x; // top-left corner, points from the main screen's top-left corner
        double y;
        friend bool operator==(const At&, const At&) = default;
    };
    std::variant<Default, Centered, At> value;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

struct WindowTabbing {
    struct Normal {
        friend bool operator==(const Normal&, const Normal&) = default;
    }; // the shared group NORMAL_GROUP
    struct Group {
        std::string id;
        friend bool operator==(const Group&, const Group&) = default;
    };
    struct Prefer {
        std::string id; // as Group, and the window prefers to open as a tab
        friend bool operator==(const Prefer&, const Prefer&) = default;
    };
    struct Never {
        friend bool operator==(const Never&, const Never&) = default;
    };
    std::variant<Normal, Group, Prefer, Never> value;

    static constexpr std::string_view NORMAL_GROUP = "zub.normal";
    // The tab group the window joins, none for Never.
    std::optional<std::string_view> group() const;
    friend bool operator==(const WindowTabbing&, const WindowTabbing&) = default;
};

enum class TitleBarStyle : std::uint8_t { Standard, FullSize, Frameless };

enum class Backdrop : std::uint8_t { Window, Sidebar, Popover, None, Clear };

struct WindowSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowOptions {
    using Catalog = std::pair<std::string_view, std::string_view>; // language tag, catalog text
    using TitleProvider = std::string (*)();

    std::optional<WindowSize> min_size {};
    std::optional<WindowSize> max_size {};
    WindowPosition position {};
    WindowTabbing tabbing {};
    std::string title = "Zub"; // also the application name when `name` is absent
    std::optional<std::string> name {};
    std::optional<std::string> version {};
    std::optional<std::string> frame_name {}; // remembered and restored under this name
    std::optional<std::string> key {}; // an open window with this key is focused instead
    double width = 480;
    double height = 640;
    // Set together with `catalogs`, or neither.
    std::optional<std::string_view> dev_language {};
    std::span<const Catalog> catalogs {};
    TitleProvider title_provider = nullptr; // evaluated by the launch routine
    bool hidden = false;
    bool fit_height = false;
    bool shadow = true;
    bool resizable = true;
    TitleBarStyle chrome = TitleBarStyle::Standard;
    bool auxiliary = false;
    Backdrop backdrop = Backdrop::None;

    // Builders for a chain of calls on a default record.
    WindowOptions&& with_key(std::string k) &&;
    // An explicit title wins over a provider set before it.
    WindowOptions&& with_title(std::string t) &&;
    WindowOptions&& with_version(std::string_view v) &&;
    WindowOptions&& with_tabbing(WindowTabbing t) &&;

    friend bool operator==(const WindowOptions& a, const WindowOptions& b);
};

} // namespace zub_spec
