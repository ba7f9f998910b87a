// Assertion steps: what the framework and the native views say about an
// element, compared without changing anything. Texts are compared without
// their directional isolate marks.

#include <algorithm>
#include <cmath>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_core/conformance/conformance.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_spec/placeholder.hpp>

#include "steps/helpers.hpp"
#include "steps/steps.hpp"

namespace zub_script::steps {

namespace format = zub_script_protocol::format;
using zub_core::tree::TreeOps;
using zub_core::tree::with_tree;
using zub_localization::strip_isolates;

namespace {

std::optional<zub_spec::NativeReading> native_of(RNode node)
{
    return with_tree([&](TreeOps& tree) { return tree.read_native(node); });
}

std::optional<zub_geometry::Rect> frame_of(RNode node)
{
    return with_tree([&](TreeOps& tree) { return tree.node_frame(node); });
}

Reply unread(const std::vector<std::string>& fields)
{
    return Reply::with_data(zub_script_protocol::JsonValue { nlohmann::json { { "unread", fields } }.dump() });
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

} // namespace

Reply run(const ops::AssertMissing& s)
{
    if (!lookup(s.id))
        return Reply::success();
    return Reply::fail(fmt::format("element {} is present", quote(s.id)), Retry::Yes);
}

Reply run(const ops::AssertHidden& s)
{
    auto node = lookup(s.id);
    if (!node)
        return Reply::success();
    auto frame = frame_of(*node);
    auto native = native_of(*node);
    bool hidden = !frame || !(std::min(frame->width, frame->height) > 0) || (native && !native->visible);
    if (hidden)
        return Reply::success();
    return Reply::fail(fmt::format("element {} is shown", quote(s.id)), Retry::Yes);
}

Reply run(const ops::AssertText& s)
{
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    std::string actual = strip_isolates(p.text);
    std::string expected = strip_isolates(s.key ? format_key(*s.key, s.args) : s.text.value_or(std::string()));
    if (actual == expected)
        return Reply::success();
    return Reply::fail(fmt::format("{}: expected {}, found {}", quote(s.id), quote(expected), quote(actual)),
                       Retry::Yes);
}

Reply run(const ops::AssertValue& s)
{
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    auto value = nlohmann::json::parse(s.value.text, nullptr, false);
    bool matches = false;
    if (value.is_string())
        matches = strip_isolates(value.get<std::string>()) == strip_isolates(p.text);
    else if (value.is_number())
        matches = std::abs(value.get<double>() - p.value) < 0.5;
    else if (value.is_boolean())
        matches = value.get<bool>() == p.flag;
    if (matches)
        return Reply::success();
    return Reply::fail(fmt::format("{}: expected {}, probe text={} value={} flag={}", quote(s.id),
                                   value.is_discarded() ? s.value.text : value.dump(), quote(p.text),
                                   format::number(p.value), format::boolean(p.flag)),
                       Retry::Yes);
}

Reply run(const ops::AssertFrame& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    auto frame = frame_of(node);
    if (!frame)
        return Reply::fail(fmt::format("{} has no frame", quote(s.id)), Retry::Yes);
    auto native = native_of(node);
    std::optional<zub_geometry::Rect> native_frame = native ? native->frame : std::nullopt;
    double base_x = 0, base_y = 0, native_base_x = 0, native_base_y = 0;
    if (s.relative_to) {
        RNode other = ZUB_STEP_TRY(find(*s.relative_to));
        auto other_frame = frame_of(other);
        if (!other_frame)
            return Reply::fail(fmt::format("{} has no frame", quote(*s.relative_to)), Retry::Yes);
        base_x = other_frame->x, base_y = other_frame->y;
        auto other_native = native_of(other);
        if (other_native && other_native->frame)
            native_base_x = other_native->frame->x, native_base_y = other_native->frame->y;
        else
            native_frame.reset();
    }
    const double tolerance = s.tolerance.value_or(1.0);
    std::vector<std::string> mismatches;
    auto check = [&](std::string_view label, const zub_geometry::Rect& r, double bx, double by) {
        struct Field {
            const char* name;
            const std::optional<double>& expected;
            double actual;
        };
        const Field fields[] = { { "width", s.width, r.width },
                                 { "height", s.height, r.height },
                                 { "x", s.x, r.x - bx },
                                 { "y", s.y, r.y - by } };
        for (const Field& f : fields)
            if (f.expected && std::abs(f.actual - *f.expected) > tolerance)
                mismatches.push_back(
                    fmt::format("{} {} {:.1f} ≠ {}", label, f.name, f.actual, format::number(*f.expected)));
    };
    check("Zub", *frame, base_x, base_y);
    if (native_frame)
        check("native", *native_frame, native_base_x, native_base_y);
    if (!mismatches.empty())
        return Reply::fail(fmt::format("{}: {}", quote(s.id), joined(mismatches, "; ")), Retry::Yes);
    if (native_frame)
        return Reply::success();
    return unread({ "frame" });
}

Reply run(const ops::AssertNative& s)
{
    RNode node = ZUB_STEP_TRY(find(s.id));
    zub_spec::NativeReading native = native_of(node).value_or(zub_spec::NativeReading {});
    const bool read = native_of(node).has_value();
    if (s.enabled) {
        NodeProbe p = ZUB_STEP_TRY(probe(s.id));
        if (p.enabled != *s.enabled)
            return Reply::fail(fmt::format("{}: Zub has enabled={}, expected {}", quote(s.id),
                                           format::boolean(p.enabled), format::boolean(*s.enabled)),
                               Retry::Yes);
    }
    std::vector<std::string> mismatches, missing;
    if (s.text) {
        if (read && native.text) {
            if (strip_isolates(*native.text) != strip_isolates(*s.text))
                mismatches.push_back(fmt::format("native text {} ≠ expected {}", quote(*native.text), quote(*s.text)));
        } else {
            missing.push_back("text");
        }
    }
    if (s.number) {
        if (read && native.number) {
            if (std::abs(*native.number - *s.number) > std::max(std::abs(*s.number), 1.0) * 0.001)
                mismatches.push_back(fmt::format("native number {} ≠ expected {}", format::number(*native.number),
                                                 format::number(*s.number)));
        } else {
            missing.push_back("number");
        }
    }
    auto flag = [&](const char* name, const std::optional<bool>& expected, std::optional<bool> actual) {
        if (!expected)
            return;
        if (!read || !actual) {
            missing.push_back(name);
            return;
        }
        if (*actual != *expected)
            mismatches.push_back(
                fmt::format("native {} {} ≠ expected {}", name, format::boolean(*actual), format::boolean(*expected)));
    };
    flag("checked", s.checked, native.checked);
    flag("enabled", s.enabled, native.enabled);
    flag("visible", s.visible, std::optional<bool>(native.visible));
    if (!mismatches.empty())
        return Reply::fail(fmt::format("{}: {}", quote(s.id), joined(mismatches, "; ")), Retry::Yes);
    if (!missing.empty())
        return unread(missing);
    return Reply::success();
}

Reply run(const ops::AssertFocused& s)
{
    const bool wanted = s.focused.value_or(true);
    NodeProbe p = ZUB_STEP_TRY(probe(s.id));
    if (p.focused != wanted)
        return Reply::fail(fmt::format("{}: expected focused={}, found focused={}", quote(s.id),
                                       format::boolean(wanted), format::boolean(p.focused)),
                           Retry::Yes);
    return Reply::success();
}

Reply run(const ops::AssertOpenedUrl& s)
{
    auto opened = zub_core::conformance::opened_urls();
    if (std::find(opened.begin(), opened.end(), s.url) != opened.end())
        return Reply::success();
    return Reply::fail(fmt::format("{} was not opened (opened: {})", quote(s.url), format::text_list(opened)),
                       Retry::Yes);
}

Reply run(const ops::AssertAnnounced& s)
{
    auto announced = zub_core::conformance::announcements();
    std::string wanted = strip_isolates(s.text);
    for (const auto& a : announced)
        if (strip_isolates(a) == wanted)
            return Reply::success();
    return Reply::fail(fmt::format("{} was not announced (announced: {})", quote(s.text), format::text_list(announced)),
                       Retry::Yes);
}

Reply run(const ops::AssertNoPlaceholders& s)
{
    std::vector<std::string> kinds = zub_spec::placeholder::seen();
    std::erase_if(kinds, [&](const std::string& k) { return std::find(s.allow.begin(), s.allow.end(), k) != s.allow.end(); });
    if (kinds.empty())
        return Reply::success();
    return Reply::fail(fmt::format("rendered a placeholder for {} — no renderer on this backend. Enable the piece's "
                                   "feature for this toolkit, or add the kind to `allow:` if the gap is intended.",
                                   joined(kinds, ", ")),
                       Retry::Yes);
}

Reply run(const ops::A11yAudit& s)
{
    auto nodes = with_tree([](TreeOps& tree) { return tree.a11y_nodes(); });
    if (s.id) {
        std::erase_if(nodes, [&](const zub_core::tree::A11yNode& n) { return n.id != *s.id; });
        if (nodes.empty())
            return Reply::fail(fmt::format("a11y_audit: no element {}", quote(*s.id)), Retry::Yes);
    }
    std::vector<std::string> problems;
    for (const auto& n : nodes) {
        const zub_spec::NativeReading& native = n.reading;
        if (!native.visible)
            continue;
        if (native.identifier != std::optional<std::string>(n.id))
            problems.push_back(fmt::format("{}: native identifier {} ≠ {}", n.id, format::optional_text(native.identifier),
                                           quote(n.id)));
        const zub_spec::Role& declared = n.a11y.role;
        if (!declared.is_none() && !native.role.is_none() && !(declared == native.role))
            problems.push_back(fmt::format("{}: role {} ≠ expected {}", n.id, zub_spec::debug_text(native.role),
                                           zub_spec::debug_text(declared)));
        if (n.a11y.label && native.label != n.a11y.label)
            problems.push_back(fmt::format("{}: label {} ≠ expected {}", n.id, format::optional_text(native.label),
                                           quote(*n.a11y.label)));
        if (n.a11y.value && native.value != n.a11y.value)
            problems.push_back(fmt::format("{}: value {} ≠ expected {}", n.id, format::optional_text(native.value),
                                           quote(*n.a11y.value)));
    }
    if (!problems.empty())
        return Reply::fail("a11y_audit: " + joined(problems, "; "), Retry::No);
    return Reply::success();
}

} // namespace zub_script::steps
