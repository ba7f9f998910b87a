// Input and gesture steps: the events the toolkit would deliver for a
// person's presses, keys, drags and gestures.

#include <algorithm>
#include <iterator>
#include <atomic>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_core/fonts/fonts.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_spec/keys.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

namespace ev = zub_spec::events;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_spec::Phase;

namespace {

// Consecutive focus attempts whose outcome the toolkit had not reported yet.
std::atomic<std::uint32_t> g_focus_waits { 0 };

constexpr std::string_view NAMED_KEYS[] = { "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Enter", "Tab", "Escape",
                                            "Backspace", "Delete", "Home", "End", "PageUp", "PageDown", "Insert",
                                            "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12" };

std::uint32_t gesture_count(const std::optional<std::uint32_t>& steps) { return steps ? std::max(*steps, 1u) : 4u; }

void enqueue(RNode node, zub_spec::Event event) { zub_core::tree::enqueue_event(node.id(), std::move(event)); }

std::uint8_t modifier_bits(const Texts& names)
{
    zub_spec::Modifiers m = parse_modifiers(names);
    std::uint8_t bits = 0;
    if (m.shift)
        bits |= zub_spec::KeyEvent::SHIFT;
    if (m.command)
        bits |= zub_spec::KeyEvent::COMMAND;
    if (m.option)
        bits |= zub_spec::KeyEvent::OPTION;
    for (const auto& name : names)
        if (zub_base::ascii::equals_ignoring_case(name, "control"))
            bits |= zub_spec::KeyEvent::CONTROL;
    return bits;
}

} // namespace

Reply run(const ops::Tap& s)
{
    ZUB_STEP_TRY(settle_gate());
    if (s.if_absent == zub_script_protocol::IfAbsent::Skip && !lookup(s.id))
        return Reply::success();
    ZUB_STEP_TRY(visible(s.id));
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    if (!p.enabled)
        return Reply::fail(quote(s.id) + " is disabled", Retry::Yes);
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto [x, y] = s.at ? std::pair { (*s.at)[0], (*s.at)[1] } : centre_of(node);
    if (!s.modifiers.empty())
        zub_core::set_modifier_override(parse_modifiers(s.modifiers));
    const std::uint32_t count = std::max(s.repeat.value_or(1), 1u);
    for (std::uint32_t i = 0; i < count; ++i) {
        enqueue(node, ev::Pressed {});
        enqueue(node, ev::Tap { x, y });
    }
    zub_reactive::flush_sync();
    zub_core::set_modifier_override(std::nullopt);
    return Reply::success();
}

Reply run(const ops::Key& s)
{
    RNode target;
    if (s.id) {
        target = ZUB_STEP_TRY(find(*s.id));
    } else if (auto focused = zub_core::tree::focused_node()) {
        target = *focused;
    } else {
        return Reply::fail("nothing has focus — name an `id`, or `focus:` a piece first", Retry::Yes);
    }
    const std::uint8_t bits = modifier_bits(s.modifiers);
    const bool named = std::find(std::cbegin(NAMED_KEYS), std::cend(NAMED_KEYS), s.key) != std::cend(NAMED_KEYS);
    zub_spec::KeyEvent key;
    if ((bits == 0 || bits == zub_spec::KeyEvent::SHIFT) && zub_spec::keys::text(target.id()) && !named) {
        key = zub_spec::KeyEvent::typed_text(s.key, bits);
    } else {
        key.key = s.key;
        key.modifiers = bits;
    }
    queue(target, ev::KeyInput { std::move(key) });
    return Reply::success();
}

Reply run(const ops::Drag& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    if (!s.modifiers.empty())
        zub_core::set_modifier_override(parse_modifiers(s.modifiers));
    const auto [fx, fy] = s.from;
    const auto [tx, ty] = s.to;
    queue(node, ev::Drag { fx, fy, 0, 0, Phase::Began });
    const std::uint32_t n = gesture_count(s.steps);
    for (std::uint32_t i = 1; i <= n; ++i) {
        double t = static_cast<double>(i) / n;
        double x = fx + (tx - fx) * t, y = fy + (ty - fy) * t;
        queue(node, ev::Drag { x, y, x - fx, y - fy, Phase::Changed });
    }
    queue(node, ev::Drag { tx, ty, tx - fx, ty - fy, Phase::Ended });
    zub_core::set_modifier_override(std::nullopt);
    return Reply::success();
}

Reply run(const ops::Hover& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto [x, y] = s.at ? std::pair { (*s.at)[0], (*s.at)[1] } : centre_of(node);
    queue(node, ev::Hover { x, y, s.leave ? Phase::Ended : Phase::Began });
    return Reply::success();
}

Reply run(const ops::Pan& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto [cx, cy] = centre_of(node);
    queue(node, ev::ScrollWheel { 0, 0, cx, cy, Phase::Began });
    const std::uint32_t n = gesture_count(s.steps);
    // Each event carries the same increment, not the running total.
    for (std::uint32_t i = 0; i < n; ++i)
        queue(node, ev::ScrollWheel { s.by[0] / n, s.by[1] / n, cx, cy, Phase::Changed });
    queue(node, ev::ScrollWheel { 0, 0, cx, cy, Phase::Ended });
    return Reply::success();
}

// Began at `start`, `steps` changes of an even share of the way, ended at `end`.
template <class E>
Reply scalar_gesture(const std::string& id, double start, double end, const std::optional<std::uint32_t>& steps)
{
    RNode node = ZUB_STEP_TRY(find(id));
    auto [cx, cy] = centre_of(node);
    queue(node, E { start, cx, cy, Phase::Began });
    const std::uint32_t n = gesture_count(steps);
    for (std::uint32_t i = 1; i <= n; ++i)
        queue(node, E { start + (end - start) * i / n, cx, cy, Phase::Changed });
    queue(node, E { end, cx, cy, Phase::Ended });
    return Reply::success();
}

Reply run(const ops::Pinch& s) { return scalar_gesture<ev::Pinch>(s.id, 1.0, s.scale, s.steps); }

Reply run(const ops::Rotate& s) { return scalar_gesture<ev::Rotate>(s.id, 0.0, s.rotation, s.steps); }

Reply run(const ops::Submit& s)
{
    ZUB_STEP_TRY(emit(s.id, ev::Submitted {}));
    return Reply::success();
}

Reply run(const ops::Input& s)
{
    std::string text = s.key ? format_key(*s.key, s.args) : s.text.value_or(std::string());
    RNode node = ZUB_STEP_TRY(find(s.id));
    zub_core::fonts::synthesize_text(node, text);
    zub_reactive::flush_sync();
    return Reply::success();
}

Reply run(const ops::SetValue& s)
{
    ZUB_STEP_TRY(emit(s.id, ev::ValueChanged { s.value }));
    ZUB_STEP_TRY(emit(s.id, ev::ValueCommitted { s.value }));
    return Reply::success();
}

Reply run(const ops::Toggle& s)
{
    bool on = false;
    if (s.value) {
        on = *s.value;
    } else {
        NodeProbe p = ZUB_STEP_TRY(probe(s.id));
        on = !p.flag;
    }
    ZUB_STEP_TRY(emit(s.id, ev::Toggled { on }));
    return Reply::success();
}

Reply run(const ops::Activate& s)
{
    ZUB_STEP_TRY(emit(s.id, ev::Activated { static_cast<std::size_t>(s.index) }));
    return Reply::success();
}

Reply run(const ops::Select& s)
{
    if (s.if_absent == zub_script_protocol::IfAbsent::Skip) {
        ZUB_STEP_TRY(settle_gate());
        if (!lookup(s.id))
            return Reply::success();
    }
    RNode node = ZUB_STEP_TRY(find(s.id));
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    auto kind = with_tree([&](TreeOps& tree) {
        auto k = tree.node_kind(node);
        return k ? std::optional<std::string>(*k) : std::nullopt;
    });
    if (kind == "zub.picker" && (s.index < 0 || static_cast<std::uint64_t>(s.index) >= p.options.size()))
        return Reply::fail(
            fmt::format("select {}: index {} is out of range for {} options", quote(s.id), s.index, p.options.size()),
            Retry::No);
    // Other kinds take the index as it is: a negative one reaches them as all bits set.
    ZUB_STEP_TRY(emit(s.id, ev::Selected { static_cast<std::size_t>(s.index) }));
    return Reply::success();
}

Reply run(const ops::Focus& s)
{
    const bool wanted = s.focused.value_or(true);
    RNode node = ZUB_STEP_TRY(find(s.id));
    with_tree([&](TreeOps& tree) { tree.focus_node(node, wanted); });
    zub_reactive::flush_sync();
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    if (p.focused == wanted) {
        g_focus_waits.store(0);
        return Reply::success();
    }
    if (g_focus_waits.fetch_add(1) >= 10) {
        // The request stands; the toolkit's report is no longer awaited.
        g_focus_waits.store(0);
        return Reply::success();
    }
    return Reply::fail(fmt::format("{}: waiting for the toolkit to report focused={}", quote(s.id), wanted),
                       Retry::Yes);
}

} // namespace zub_script::steps
