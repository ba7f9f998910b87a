// Capture steps: in-process window captures sent as base64 PNG, and one
// pixel of an element compared with an expected colour.

#include <atomic>
#include <cmath>

#include <fmt/core.h>

#include <zub_core/image/snapshot_png.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_script/png.hpp>
#include <zub_spec/caps.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

namespace format = zub_script_protocol::format;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;

namespace {

// Process-wide, shared by every screenshot step.
std::atomic<std::uint32_t> g_capture_failures { 0 };
std::atomic<bool> g_capture_succeeded { false };
std::atomic<bool> g_capture_unsupported { false };

png::Rgba as_rgba(const zub_spec::NativeSnapshot& shot)
{
    png::Rgba image;
    image.width = shot.width();
    image.height = shot.height();
    if (shot.bytes())
        image.pixels.assign(shot.bytes()->begin(), shot.bytes()->end());
    return image;
}

std::optional<RNode> window_root(const std::optional<std::string>& key)
{
    return zub_core::windows::window_root_by_key(*key);
}

// A window with nothing to capture, counted: after 30 consecutive failures
// (or at once, once capture was given up before any succeeded) the step
// answers that capture is unsupported here.
Reply capture_failed()
{
    const std::uint32_t before = g_capture_failures.fetch_add(1);
    if ((g_capture_unsupported.load() && !g_capture_succeeded.load()) || before >= 30) {
        g_capture_failures.store(0);
        if (!g_capture_succeeded.load())
            g_capture_unsupported.store(true);
        Reply r = Reply::success();
        r.screenshot_unsupported = true;
        return r;
    }
    return Reply::fail("the window has nothing to capture yet", Retry::Yes);
}

} // namespace

Reply run(const ops::Screenshot& s, std::uint32_t)
{
    ZUB_STEP_TRY(settle_gate());
    ZUB_STEP_TRY(hosts_settled());
    std::optional<RNode> window;
    if (s.window) {
        window = window_root(s.window);
        if (!window)
            return Reply::fail(fmt::format("no window {}", quote(*s.window)), Retry::Yes);
    }
    auto ready = with_tree([&](TreeOps& tree) { return tree.prepare_snapshot(window); });
    if (ready.is_error())
        return Reply::fail(fmt::format("screenshot readiness: {}", ready.error()), Retry::No);
    // This tree has no render checkpoints: there is nothing to wait for, so
    // no capture carries a revision.
    if (!s.in_process)
        return Reply::success();
    if (s.window) {
        window = window_root(s.window);
        if (!window)
            return Reply::fail(fmt::format("no window {}", quote(*s.window)), Retry::Yes);
    }
    auto shot = with_tree([&](TreeOps& tree) { return window ? tree.snapshot_of(*window) : tree.snapshot(); });
    std::optional<std::vector<std::uint8_t>> png_bytes;
    if (shot.is_ok())
        png_bytes = zub_core::image::encode_snapshot_png(shot.value());
    if (!png_bytes)
        return capture_failed();
    g_capture_failures.store(0);
    g_capture_succeeded.store(true);
    Reply r = Reply::success();
    r.png_base64 = b64encode(*png_bytes);
    return r;
}

Reply run(const ops::SamplePixel& s, std::uint32_t)
{
    auto expected = parse_hex_color(s.color);
    if (!expected)
        return Reply::fail(fmt::format("sample_pixel: {} is not #rrggbb", quote(s.color)), Retry::No);
    auto unread_pixel = [] { return Reply::with_data(zub_script_protocol::JsonValue { R"({"unread":["pixel"]})" }); };
    if (zub_core::tree::capability(zub_spec::Cap::Snapshot) == zub_spec::Support::Unsupported)
        return unread_pixel();
    ZUB_STEP_TRY(settle_gate());
    ZUB_STEP_TRY(hosts_settled());
    auto ready = with_tree([](TreeOps& tree) { return tree.prepare_snapshot(std::nullopt); });
    if (ready.is_error())
        return Reply::fail(fmt::format("sample_pixel readiness: {}", ready.error()), Retry::No);
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto frame = with_tree([&](TreeOps& tree) { return tree.node_frame(node); });
    if (!frame)
        return Reply::fail(fmt::format("{} has no frame", quote(s.id)), Retry::Yes);
    auto root = with_tree([](TreeOps& tree) { return tree.node_frame(tree.root_node()); });
    if (!root)
        return Reply::fail("the window has no frame", Retry::Yes);
    auto shot = with_tree([](TreeOps& tree) { return tree.snapshot(); });
    if (shot.is_error())
        return Reply::fail(fmt::format("sample_pixel capture: {}", shot.error()), Retry::Yes);
    auto origin = with_tree([](TreeOps& tree) { return tree.snapshot_origin(); });
    png::Rgba image = as_rgba(shot.value());
    if (image.pixels.size() != std::size_t { image.width } * image.height * 4)
        return unread_pixel();

    const double width = image.width, height = image.height;
    double scale = 0, offset_x = 0, offset_y = 0;
    if (origin) {
        scale = width / std::max(root->width + 2 * origin->x, 1.0);
        offset_x = origin->x, offset_y = origin->y;
    } else {
        scale = width / std::max(root->width, 1.0);
        // The title bar above the content.
        offset_y = std::max(height / scale - root->height, 0.0);
    }
    auto pixel_index = [](double v) -> std::uint32_t {
        v = std::floor(v);
        if (!(v > 0))
            return 0;
        return v >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
    };
    const std::uint32_t px = pixel_index(scale * (frame->x + offset_x - root->x + frame->width * s.x));
    const std::uint32_t py = pixel_index(scale * (frame->y + offset_y - root->y + frame->height * s.y));
    auto pixel = image.pixel(px, py);
    if (!pixel)
        return Reply::fail(fmt::format("{}: ({}, {}) is outside the capture", quote(s.id), px, py), Retry::No);
    const int tolerance = s.tolerance.value_or(64);
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int { (*pixel)[c] } - int { (*expected)[c] }) > tolerance)
            return Reply::fail(fmt::format("{} at ({}, {}): #{:02x}{:02x}{:02x} ≠ {}", quote(s.id), format::number(s.x),
                                           format::number(s.y), (*pixel)[0], (*pixel)[1], (*pixel)[2], s.color),
                               Retry::Yes);
    }
    return Reply::success();
}

} // namespace zub_script::steps
