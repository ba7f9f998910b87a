#include <zub_core/autodrive/autodrive.hpp>

#include <charconv>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include <zub_base/files.hpp>
#include <zub_base/log.hpp>
#include <zub_base/parse.hpp>
#include <zub_base/quote.hpp>
#include <zub_core/fonts/fonts.hpp>
#include <zub_core/image/snapshot_png.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/pump.hpp>

namespace zub_core {

namespace {

namespace ev = zub_spec::events;
using tree::RNode;
using tree::TreeOps;

constexpr std::string_view TARGET = "zub_core";

// Decimal notation with an optional sign, fraction and exponent.
std::optional<double> parse_number(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::string_view unsigned_part = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    // from_chars also reads "inf" and "nan", which are not decimal notation.
    if (unsigned_part.empty() || !(std::isdigit(static_cast<unsigned char>(unsigned_part.front())) || unsigned_part.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<RNode> find(std::string_view id)
{
    return tree::with_tree([id](TreeOps& t) { return t.find_by_id(id); });
}

std::optional<zub_geometry::Rect> frame_of(RNode node)
{
    return tree::with_tree([node](TreeOps& t) { return t.node_frame(node); });
}

void shot(const std::string& path)
{
    auto snapshot = tree::with_tree([](TreeOps& t) { return t.snapshot(); });
    if (snapshot.is_error()) {
        ZUB_WARN(TARGET, "zub autodrive: snapshot failed: {}", snapshot.error());
        return;
    }
    auto png = image::encode_snapshot_png(snapshot.value());
    if (!png) {
        ZUB_WARN(TARGET, "zub autodrive: snapshot failed: the window's pixels could not be encoded");
        return;
    }
    (void)zub_base::write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

void element_step(std::string_view id, std::optional<std::string_view> verb, std::optional<std::string_view> argument)
{
    std::optional<RNode> node = find(id);
    if (!node) {
        ZUB_WARN(TARGET, "zub autodrive: id {} not found", zub_base::quoted_debug(id));
        return;
    }
    if (!verb)
        return;
    const zub_spec::NodeId target = node->id();
    if (*verb == "tap") {
        if (auto frame = frame_of(*node))
            tree::enqueue_event(target, ev::Tap { frame->width / 2, frame->height / 2 });
    } else if (*verb == "drag") {
        auto frame = frame_of(*node);
        if (!frame)
            return;
        // Both halves must read, or the drag goes nowhere.
        double dx = 0, dy = 0;
        if (std::size_t colon = argument ? argument->find(':') : std::string_view::npos; colon != std::string_view::npos) {
            auto x = parse_number(argument->substr(0, colon));
            auto y = parse_number(argument->substr(colon + 1));
            if (x && y) {
                dx = *x;
                dy = *y;
            }
        }
        const double cx = frame->width / 2, cy = frame->height / 2;
        tree::enqueue_event(target, ev::Drag { cx, cy, 0, 0, zub_spec::Phase::Began });
        tree::enqueue_event(target, ev::Drag { cx + dx, cy + dy, dx, dy, zub_spec::Phase::Changed });
        tree::enqueue_event(target, ev::Drag { cx + dx, cy + dy, dx, dy, zub_spec::Phase::Ended });
    } else if (*verb == "text") {
        if (argument)
            fonts::synthesize_text(*node, *argument);
    } else if (*verb == "press") {
        tree::enqueue_event(target, ev::Pressed {});
    } else if (*verb == "value") {
        if (argument)
            tree::enqueue_event(target, ev::ValueChanged { parse_number(*argument).value_or(0) });
    } else if (*verb == "toggle") {
        if (argument)
            tree::enqueue_event(target, ev::Toggled { *argument == "true" });
    } else if (*verb == "select") {
        if (argument)
            tree::enqueue_event(target,
                                ev::Selected { static_cast<std::size_t>(
                                    zub_base::parse::decimal<std::int64_t>(*argument).value_or(-1)) });
    }
}

} // namespace

void autodrive(std::string_view script)
{
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t end = script.find(';', start);
        std::string_view step = script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? script.size() + 1 : end + 1;
        if (step.empty())
            continue;
        std::size_t first = step.find(':');
        std::string_view head = step.substr(0, first);
        std::optional<std::string_view> verb, argument;
        if (first != std::string_view::npos) {
            std::string_view rest = step.substr(first + 1);
            std::size_t second = rest.find(':');
            verb = rest.substr(0, second);
            if (second != std::string_view::npos)
                argument = rest.substr(second + 1);
        }
        if (head == "shot") {
            shot(first == std::string_view::npos ? std::string() : std::string(step.substr(first + 1)));
            continue;
        }
        element_step(head, verb, argument);
    }
}

} // namespace zub_core
