// Navigation, window, presentation and size-class steps.

#include <filesystem>

#include <fmt/core.h>

#include <zub_base/utf8.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/locale_hints.hpp>
#include <zub_spec/present.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

namespace format = zub_script_protocol::format;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_spec::PresentResult;

namespace {

Reply navigate_to(std::string_view route, std::string failure)
{
    zub_reactive::flush_sync();
    if (!zub_core::nav::navigate(route))
        return Reply::fail(std::move(failure), Retry::Yes);
    zub_reactive::flush_sync();
    return Reply::success();
}

std::string title_of(const zub_spec::PresentSpec& spec)
{
    return std::visit(
        [](const auto& kind) -> std::string {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, zub_spec::present::Alert> || std::is_same_v<T, zub_spec::present::Prompt>)
                return kind.title;
            else
                return kind.message;
        },
        spec.value);
}

// A relative path names a file inside the application's temporary
// directory; one that climbs out of it with ".." is refused.
std::optional<std::filesystem::path> inside_temp_dir(const std::filesystem::path& relative)
{
    std::filesystem::path normal = relative.lexically_normal();
    for (const auto& part : normal)
        if (part == "..")
            return std::nullopt;
    return zub_spec::present::app_temp_dir() / normal;
}

} // namespace

Reply run(const ops::DeepLink& s)
{
    return navigate_to(zub_spec::route_of_url(s.url), fmt::format("no route for {}", quote(s.url)));
}

Reply run(const ops::OpenUrl& s)
{
    zub_core::urls::request_open_url(s.url);
    return Reply::success();
}

Reply run(const ops::Navigate& s) { return navigate_to(s.route, fmt::format("no route {}", quote(s.route))); }

Reply run(const ops::NavBack& s)
{
    if (s.native) {
        ZUB_STEP_TRY(settle_gate());
        if (with_tree([](TreeOps& tree) { return tree.native_back(); }))
            return Reply::success();
    } else if (zub_core::nav::nav_back()) {
        zub_reactive::flush_sync();
        return Reply::success();
    }
    // Beside a split view there is nothing to pop, and nothing is wrong.
    auto size_class = zub_core::ambient::size_class();
    if (size_class && size_class->width != zub_spec::WidthClass::Compact)
        return Reply::success();
    return Reply::fail("nothing to pop", Retry::Yes);
}

Reply run(const ops::AssertRoute& s)
{
    auto current = zub_core::nav::current_route();
    if (current == s.route)
        return Reply::success();
    return Reply::fail(fmt::format("expected route {}, current {}", quote(s.route), format::optional_text(current)),
                       Retry::Yes);
}

Reply run(const ops::CloseWindow& s)
{
    auto window = s.window ? zub_core::windows::window_by_key(*s.window) : zub_core::windows::initial_window();
    if (window)
        window->close();
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::SetDialogMode& s)
{
    auto mode = s.mode == zub_script_protocol::DialogMode::Native ? zub_core::present::PresentationMode::Native
                                                                  : zub_core::present::PresentationMode::Scripted;
    auto set = zub_core::present::set_presentation_mode(mode);
    if (set.is_error())
        return Reply::fail(set.error(), Retry::No);
    return Reply::success();
}

Reply run(const ops::AssertNotPresented&)
{
    auto pending = zub_core::present::pending_presentation();
    if (!pending)
        return Reply::success();
    return Reply::fail(fmt::format("unanswered presentation: {}", quote(title_of(pending->second))), Retry::Yes);
}

Reply run(const ops::AssertPresented& s)
{
    auto pending = zub_core::present::pending_presentation();
    if (!pending)
        return Reply::fail("no modal presented", Retry::Yes);
    std::string actual = zub_localization::strip_isolates(title_of(pending->second));
    if (s.title && actual != zub_localization::strip_isolates(*s.title))
        return Reply::fail(fmt::format("modal title {} != expected {}", quote(actual), quote(*s.title)), Retry::Yes);
    return Reply::success();
}

Reply run(const ops::Respond& s)
{
    auto pending = zub_core::present::pending_presentation();
    if (!pending)
        return Reply::fail("no modal to respond to", Retry::Yes);
    PresentResult result = PresentResult::cancelled();
    if (s.dismiss) {
        result = PresentResult::cancelled();
    } else if (s.text) {
        result = PresentResult { PresentResult::Text { *s.text } };
    } else if (s.path) {
        std::filesystem::path path(*s.path);
        if (path.is_relative()) {
            auto joined = inside_temp_dir(path);
            if (!joined)
                return Reply::fail(
                    fmt::format("respond: {} leaves the application's temporary directory", quote(*s.path)), Retry::No);
            path = *joined;
        }
        result = PresentResult { PresentResult::Files { { zub_base::utf8::make_valid(path.string()) } } };
    } else if (s.button) {
        result = PresentResult { PresentResult::Button { static_cast<std::size_t>(*s.button) } };
    }
    zub_core::present::respond_presentation(pending->first, std::move(result));
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::SizeClass& s)
{
    if (s.width == "auto") {
        zub_core::ambient::restore_reported_size_class();
    } else {
        auto width = parse_width_class(s.width);
        if (!width)
            return Reply::fail(
                fmt::format("size_class: unknown width {} (auto|compact|medium|expanded|large|extra-large)",
                            quote(s.width)),
                Retry::No);
        std::uint8_t height = 2;
        if (s.height) {
            auto parsed = parse_height_class(*s.height);
            if (!parsed)
                return Reply::fail(
                    fmt::format("size_class: unknown height {} (compact|medium|expanded)", quote(*s.height)),
                    Retry::No);
            height = *parsed;
        }
        zub_core::ambient::override_size_class(
            zub_spec::SizeClass { static_cast<zub_spec::WidthClass>(*width), static_cast<zub_spec::HeightClass>(height) });
    }
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::Resize& s)
{
    ZUB_STEP_TRY(settle_gate());
    zub_core::ambient::restore_reported_size_class();
    zub_reactive::flush_sync();
    if (!s.width || !s.height)
        return Reply::success();
    zub_spec::WidthClass wanted = zub_spec::SizeClass::width_class(*s.width);
    auto reported = zub_core::ambient::size_class();
    if (reported && reported->width == wanted)
        return Reply::success();
    return Reply::fail(
        fmt::format("resize to {}x{} wants width {}, window reports {} (a width within a few points of a breakpoint "
                    "can fall the other side of it once safe-area insets come out — aim for mid-bucket)",
                    format::number(*s.width), format::number(*s.height), zub_spec::debug_text(wanted),
                    reported ? "Some(" + zub_spec::debug_text(*reported) + ")" : std::string("None")),
        Retry::Yes);
}

} // namespace zub_script::steps
