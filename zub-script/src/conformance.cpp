// The conformance run: one main-thread task runs the selected cases in name
// order; each driver operation is an automation step with its retries.

#include <zub_script/conformance.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <zub_core/tree/access.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_script/png.hpp>
#include <zub_script/script.hpp>
#include <zub_script_protocol/format.hpp>
#include <zub_script_protocol/request.hpp>
#include <zub_spec/placeholder.hpp>

namespace zub_script::conformance {

namespace cf = zub_core::conformance;
namespace dop = zub_core::conformance::drive_ops;
using nlohmann::json;
using zub_base::Err;

namespace {

constexpr std::uint32_t RETRY_BUDGET_MS = 5000;

// Seconds as whole milliseconds held in 32 bits.
std::uint32_t millis(double secs)
{
    double ms = std::trunc(secs * 1000);
    if (!(ms > 0))
        return 0;
    if (ms >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ms);
}

json number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }
template <class T>
json or_null(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}
json number_or_null(const std::optional<double>& value) { return value ? number(*value) : json(nullptr); }

json step_object(const DriveOp& op)
{
    return std::visit(
        [](const auto& o) -> json {
            using T = std::decay_t<decltype(o)>;
            json s = json::object();
            if constexpr (std::is_same_v<T, dop::Tap>) {
                s = { { "op", "tap" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::TapAt>) {
                s = { { "op", "tap" }, { "id", o.id }, { "at", json::array({ number(o.x), number(o.y) }) } };
            } else if constexpr (std::is_same_v<T, dop::Input>) {
                s = { { "op", "input" }, { "id", o.id }, { "text", o.text } };
            } else if constexpr (std::is_same_v<T, dop::Toggle>) {
                s = { { "op", "toggle" }, { "id", o.id }, { "value", o.on } };
            } else if constexpr (std::is_same_v<T, dop::SetValue>) {
                s = { { "op", "set_value" }, { "id", o.id }, { "value", number(o.value) } };
            } else if constexpr (std::is_same_v<T, dop::Select>) {
                s = { { "op", "select" }, { "id", o.id }, { "index", o.index } };
            } else if constexpr (std::is_same_v<T, dop::Focus>) {
                s = { { "op", "focus" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::Submit>) {
                s = { { "op", "submit" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::Navigate>) {
                s = { { "op", "navigate" }, { "route", o.route } };
            } else if constexpr (std::is_same_v<T, dop::WaitIdle>) {
                s = { { "op", "wait_idle" } };
            } else if constexpr (std::is_same_v<T, dop::Pause>) {
                s = { { "op", "pause" }, { "secs", number(o.secs) } };
            } else if constexpr (std::is_same_v<T, dop::Shot>) {
                s = { { "op", "screenshot" }, { "name", o.name }, { "in_process", true } };
            } else if constexpr (std::is_same_v<T, dop::AssertText>) {
                s = { { "op", "assert_text" }, { "id", o.id }, { "text", o.text } };
            } else if constexpr (std::is_same_v<T, dop::AssertVisible>) {
                s = { { "op", "assert_visible" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::AssertMissing>) {
                s = { { "op", "assert_missing" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::AssertHidden>) {
                s = { { "op", "assert_hidden" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::Hover>) {
                s = { { "op", "hover" },
                      { "id", o.id },
                      { "at", o.at ? json::array({ number(o.at->first), number(o.at->second) }) : json(nullptr) } };
            } else if constexpr (std::is_same_v<T, dop::HoverLeave>) {
                s = { { "op", "hover" }, { "id", o.id }, { "leave", true } };
            } else if constexpr (std::is_same_v<T, dop::Pan>) {
                s = { { "op", "pan" }, { "id", o.id }, { "by", json::array({ number(o.dx), number(o.dy) }) } };
            } else if constexpr (std::is_same_v<T, dop::Pinch>) {
                s = { { "op", "pinch" }, { "id", o.id }, { "scale", number(o.scale) } };
            } else if constexpr (std::is_same_v<T, dop::Rotate>) {
                s = { { "op", "rotate" }, { "id", o.id }, { "rotation", number(o.rotation) } };
            } else if constexpr (std::is_same_v<T, dop::Drag>) {
                s = { { "op", "drag" },
                      { "id", o.id },
                      { "from", json::array({ number(o.from_x), number(o.from_y) }) },
                      { "to", json::array({ number(o.to_x), number(o.to_y) }) } };
            } else if constexpr (std::is_same_v<T, dop::Key>) {
                s = { { "op", "key" }, { "key", o.key }, { "id", text_or_null(o.id) } };
            } else if constexpr (std::is_same_v<T, dop::AssertAnnounced>) {
                s = { { "op", "assert_announced" }, { "text", o.text } };
            } else if constexpr (std::is_same_v<T, dop::AssertValue>) {
                s = { { "op", "assert_value" }, { "id", o.id }, { "value", number(o.value) } };
            } else if constexpr (std::is_same_v<T, dop::AssertOn>) {
                s = { { "op", "assert_value" }, { "id", o.id }, { "value", o.on } };
            } else if constexpr (std::is_same_v<T, dop::AssertFocused>) {
                s = { { "op", "assert_focused" }, { "id", o.id }, { "focused", o.focused } };
            } else if constexpr (std::is_same_v<T, dop::AssertRoute>) {
                s = { { "op", "assert_route" }, { "route", o.route } };
            } else if constexpr (std::is_same_v<T, dop::A11yAudit>) {
                s = { { "op", "a11y_audit" }, { "id", text_or_null(o.id) } };
            } else if constexpr (std::is_same_v<T, dop::AssertNative>) {
                s = { { "op", "assert_native" },        { "id", o.id },
                      { "text", text_or_null(o.expect.text) }, { "number", number_or_null(o.expect.number) },
                      { "checked", or_null(o.expect.checked) }, { "enabled", or_null(o.expect.enabled) },
                      { "visible", or_null(o.expect.visible) } };
            } else if constexpr (std::is_same_v<T, dop::AssertFrame>) {
                s = { { "op", "assert_frame" },
                      { "id", o.id },
                      { "width", number_or_null(o.expect.width) },
                      { "height", number_or_null(o.expect.height) },
                      { "x", number_or_null(o.expect.x) },
                      { "y", number_or_null(o.expect.y) },
                      { "relative_to", text_or_null(o.expect.relative_to) },
                      { "tolerance", number_or_null(o.expect.tolerance) } };
            } else if constexpr (std::is_same_v<T, dop::SamplePixel>) {
                s = { { "op", "sample_pixel" }, { "id", o.id }, { "x", number(o.x) }, { "y", number(o.y) },
                      { "color", o.color } };
            } else if constexpr (std::is_same_v<T, dop::AssertOpenedUrl>) {
                s = { { "op", "assert_opened_url" }, { "url", o.url } };
            } else if constexpr (std::is_same_v<T, dop::Activate>) {
                s = { { "op", "activate" }, { "id", o.id }, { "index", o.index } };
            } else if constexpr (std::is_same_v<T, dop::Reorder>) {
                s = { { "op", "reorder" }, { "id", o.id }, { "from", o.from }, { "to", o.to } };
            } else if constexpr (std::is_same_v<T, dop::DeleteRow>) {
                s = { { "op", "delete_row" }, { "id", o.id }, { "row", o.row } };
            } else if constexpr (std::is_same_v<T, dop::SwipeRow>) {
                s = { { "op", "swipe_row" }, { "id", o.id }, { "row", o.row }, { "action", o.action },
                      { "edge", o.leading ? "leading" : "trailing" } };
            } else if constexpr (std::is_same_v<T, dop::ScrollTo>) {
                s = { { "op", "scroll_to" }, { "id", o.id }, { "edge", o.edge } };
            } else if constexpr (std::is_same_v<T, dop::Expand>) {
                s = { { "op", "expand" }, { "id", o.id }, { "row", o.row }, { "expanded", o.expanded } };
            } else if constexpr (std::is_same_v<T, dop::NavBack>) {
                s = { { "op", "nav_back" } };
            } else if constexpr (std::is_same_v<T, dop::TreeMove>) {
                s = { { "op", "tree_move" }, { "id", o.id }, { "row", o.row }, { "parent", text_or_null(o.parent) },
                      { "index", or_null(o.index) } };
            } else if constexpr (std::is_same_v<T, dop::ContextMenu>) {
                s = { { "op", "context_menu" }, { "id", o.id }, { "item", o.item } };
            } else if constexpr (std::is_same_v<T, dop::Menu>) {
                s = { { "op", "menu" }, { "id", o.id } };
            } else if constexpr (std::is_same_v<T, dop::ToolbarPress>) {
                s = { { "op", "toolbar" }, { "item", o.item } };
            } else if constexpr (std::is_same_v<T, dop::ToolbarToggle>) {
                s = { { "op", "toolbar" }, { "item", o.item }, { "on", o.on } };
            } else if constexpr (std::is_same_v<T, dop::DialogsScripted>) {
                s = { { "op", "dialog_mode" }, { "mode", o.on ? "scripted" : "native" } };
            } else if constexpr (std::is_same_v<T, dop::AssertPresented>) {
                s = { { "op", "assert_presented" }, { "title", text_or_null(o.title) } };
            } else if constexpr (std::is_same_v<T, dop::Respond>) {
                if (o.button)
                    s = { { "op", "respond" }, { "button", *o.button } };
                else
                    s = { { "op", "respond" }, { "dismiss", true } };
            } else if constexpr (std::is_same_v<T, dop::RespondText>) {
                s = { { "op", "respond" }, { "text", o.text } };
            }
            return s;
        },
        op);
}

json outcome_json(const Outcome& o)
{
    json out = { { "name", o.name }, { "kind", o.kind },     { "verdict", o.verdict },
                 { "ms", o.ms },     { "proves", o.proves }, { "shots", o.shots } };
    if (o.message)
        out["message"] = *o.message;
    if (o.reason)
        out["reason"] = *o.reason;
    if (!o.native_unread.empty())
        out["native_unread"] = o.native_unread;
    return out;
}

struct Run {
    RunReport report;
    bool finished = false;
};

std::shared_ptr<Run>& run_slot()
{
    thread_local std::shared_ptr<Run> slot;
    return slot;
}

std::map<std::string, std::string> capability_map()
{
    std::map<std::string, std::string> caps;
    for (std::size_t i = 0; i < zub_spec::CAP_COUNT; ++i) {
        auto cap = static_cast<zub_spec::Cap>(i);
        caps.emplace(std::string(zub_spec::debug_text(cap)),
                     std::string(zub_spec::support_letter(zub_core::tree::capability(cap))));
    }
    return caps;
}

std::string_view kind_of(const Case& c) { return c.headless ? "headless" : "gui"; }

DriveFuture run_case(Case c, zub_core::conformance::Drive drive)
{
    if (c.headless) {
        auto body = c.run_body(drive);
        co_return co_await body;
    }
    if (!cf::set_active(c))
        co_return Err { cf::Fail {
            "the app shows no test host: root its test build in `zub::test_host(..)` (docs/testing.md)" } };
    zub_reactive::flush_sync();
    auto idle = drive.wait_idle();
    cf::DriveResult settled = co_await idle;
    if (settled.is_error())
        co_return settled;
    if (auto panic = cf::take_page_panic())
        co_return Err { cf::Fail { "the page panicked: " + *panic } };
    for (const std::string& name : c.shots) {
        auto shot = drive.shot(name);
        cf::DriveResult taken = co_await shot;
        if (taken.is_error())
            co_return taken;
    }
    auto body = c.run_body(drive);
    co_return co_await body;
}

// Equal neighbours once.
std::vector<std::string> without_repeats(std::vector<std::string> entries)
{
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

zub_async::Task<void> run_all(std::shared_ptr<Run> run, std::vector<std::string> filter, ShotPolicy policy,
                              std::optional<double> case_timeout_secs)
{
    std::vector<Case> selected;
    for (Case& c : cf::cases())
        if (matches(filter, c.name))
            selected.push_back(std::move(c));
    bool gui_met = false;
    std::vector<std::string> started;
    for (const Case& c : selected) {
        std::vector<Shot> case_shots;
        auto append = [&](Outcome outcome) {
            for (Shot& s : case_shots)
                run->report.shots.push_back(std::move(s));
            run->report.tests.push_back(std::move(outcome));
        };
        if (std::find(started.begin(), started.end(), c.name) != started.end()) {
            Outcome o = outcome_for(c);
            o.verdict = "fail";
            o.message = fmt::format("two #[zub::test] functions are named {}; rename one", c.name);
            append(std::move(o));
            continue;
        }
        started.push_back(c.name);
        gui_met = gui_met || !c.headless;

        bool limited = true;
        double limit = 30;
        if (case_timeout_secs && *case_timeout_secs <= 0)
            limited = false;
        else if (c.timeout_secs)
            limit = *c.timeout_secs;
        else if (case_timeout_secs)
            limit = *case_timeout_secs;

        Stopwatch watch = Stopwatch::start();
        Outcome outcome = outcome_for(c);
        std::optional<std::string> skip;
        for (zub_spec::Cap cap : c.required) {
            if (zub_core::tree::capability(cap) == zub_spec::Support::Unsupported) {
                skip = fmt::format("Cap::{} is Unsupported on this toolkit", zub_spec::debug_text(cap));
                break;
            }
        }
        if (!skip)
            if (auto missing = c.missing_support())
                skip = fmt::format("{} is Unsupported on this toolkit", *missing);
        if (skip) {
            outcome.verdict = "skip";
            outcome.reason = std::move(skip);
            append(std::move(outcome));
            continue;
        }

        auto engine = std::make_shared<Engine>();
        zub_core::conformance::Drive drive(engine);
        Guarded guarded(run_case(c, drive), limited, limit);
        zub_base::Result<void, std::string> result = co_await guarded;

        const std::vector<std::string> shown = zub_spec::placeholder::seen();
        std::optional<std::string> unrendered;
        for (const std::string& proof : c.proofs) {
            if (proof.size() > 4 && proof.rfind("kind:", 0) == 0
                && std::find(shown.begin(), shown.end(), proof.substr(5)) != shown.end()) {
                unrendered = proof.substr(5);
                break;
            }
        }
        if (unrendered) {
            outcome.verdict = "skip";
            outcome.reason = fmt::format("no {} renderer on this toolkit", *unrendered);
            outcome.ms = watch.elapsed_ms();
            run->report.tests.push_back(std::move(outcome));
            continue;
        }
        const bool failed = result.is_error();
        if (failed) {
            outcome.verdict = "fail";
            outcome.message = result.error();
            if (policy != ShotPolicy::Never) {
                auto last = drive.shot("failed");
                (void)co_await last;
            }
        }
        outcome.ms = watch.elapsed_ms();
        outcome.native_unread = without_repeats(*engine->unread);
        if (policy == ShotPolicy::Always || (policy == ShotPolicy::OnFailure && failed)) {
            for (auto& [name, bytes] : *engine->captured) {
                outcome.shots.push_back(name);
                case_shots.push_back(Shot { c.name, name, b64encode(bytes) });
            }
        }
        append(std::move(outcome));
    }
    if (gui_met)
        cf::clear_active();
    cf::set_intercepting_urls(false);
    run->finished = true;
}

} // namespace

JsonValue report_value(const RunReport& report)
{
    json tests = json::array();
    for (const Outcome& o : report.tests)
        tests.push_back(outcome_json(o));
    json shots = json::array();
    for (const Shot& s : report.shots)
        shots.push_back({ { "test", s.test }, { "name", s.name }, { "png_base64", s.png_base64 } });
    json caps = json::object();
    for (const auto& [name, letter] : report.caps)
        caps[name] = letter;
    return JsonValue { json { { "tests", tests }, { "shots", shots }, { "caps", caps } }.dump() };
}

Reply run_tests(const std::vector<std::string>& filter, ShotPolicy shots, std::optional<double> case_timeout_secs)
{
    if (auto valid = cf::registry::validate_registry(); valid.is_error())
        return Reply::fail(valid.error(), Retry::No);
    std::shared_ptr<Run>& slot = run_slot();
    if (slot && slot->finished) {
        std::shared_ptr<Run> done = std::exchange(slot, nullptr);
        try {
            return Reply::with_data(report_value(done->report));
        } catch (const std::exception& e) {
            return Reply::fail(fmt::format("test report: {}", e.what()), Retry::No);
        }
    }
    if (slot)
        return Reply::fail("tests running", Retry::Yes);
    slot = std::make_shared<Run>();
    slot->report.caps = capability_map();
    cf::set_intercepting_urls(true);
    zub_core::present::task(zub_async::LocalFuture(run_all(slot, filter, shots, case_timeout_secs)));
    return Reply::fail("tests running", Retry::Yes);
}

zub_base::Result<JsonValue, std::string> listing()
{
    if (auto valid = cf::registry::validate_registry(); valid.is_error())
        return Err { valid.error() };
    json out = json::array();
    for (const Case& c : cf::cases()) {
        json required = json::array();
        for (zub_spec::Cap cap : c.required)
            required.push_back(std::string(zub_spec::debug_text(cap)));
        out.push_back({ { "name", c.name }, { "kind", kind_of(c) }, { "proves", c.proofs }, { "requires", required } });
    }
    return JsonValue { out.dump() };
}

bool matches(const std::vector<std::string>& patterns, std::string_view name)
{
    if (patterns.empty())
        return true;
    for (std::string_view pattern : patterns) {
        std::size_t star = pattern.find('*');
        if (star == std::string_view::npos) {
            if (pattern == name)
                return true;
            continue;
        }
        std::string_view prefix = pattern.substr(0, star);
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view rest = name.substr(prefix.size());
        std::vector<std::string_view> pieces;
        std::string_view tail = pattern.substr(star + 1);
        for (;;) {
            std::size_t next = tail.find('*');
            std::string_view piece = tail.substr(0, next);
            if (!piece.empty())
                pieces.push_back(piece);
            if (next == std::string_view::npos)
                break;
            tail.remove_prefix(next + 1);
        }
        const bool open_end = pattern.back() == '*';
        bool ok = true;
        std::size_t searched = open_end ? pieces.size() : (pieces.empty() ? 0 : pieces.size() - 1);
        for (std::size_t i = 0; i < searched && ok; ++i) {
            std::size_t at = rest.find(pieces[i]);
            if (at == std::string_view::npos)
                ok = false;
            else
                rest.remove_prefix(at + pieces[i].size());
        }
        if (ok && !open_end && !pieces.empty()) {
            std::string_view last = pieces.back();
            ok = rest.size() >= last.size() && rest.substr(rest.size() - last.size()) == last;
        }
        if (ok)
            return true;
    }
    return false;
}

Outcome outcome_for(const Case& c)
{
    Outcome o;
    o.name = c.name;
    o.kind = std::string(kind_of(c));
    o.verdict = "pass";
    o.proves = c.proofs;
    return o;
}

// ---- The engine

Engine::Engine()
    : captured(std::make_shared<Captured>()), unread(std::make_shared<std::vector<std::string>>())
{
}

DriveFuture Engine::run(DriveOp op)
{
    if (const auto* pause = std::get_if<dop::Pause>(&op)) {
        auto sleeping = zub_core::present::sleep(millis(pause->secs));
        co_await sleeping;
        co_return cf::DriveResult {};
    }
    std::optional<DriveOp> follow_up;
    if (const auto* o = std::get_if<dop::AssertText>(&op)) {
        cf::NativeExpect e;
        e.text = o->text;
        follow_up = dop::AssertNative { o->id, e };
    } else if (const auto* o = std::get_if<dop::AssertValue>(&op)) {
        cf::NativeExpect e;
        e.number = o->value;
        follow_up = dop::AssertNative { o->id, e };
    } else if (const auto* o = std::get_if<dop::AssertOn>(&op)) {
        cf::NativeExpect e;
        e.checked = o->on;
        follow_up = dop::AssertNative { o->id, e };
    }
    auto first = run_step(captured, unread, std::move(op));
    cf::DriveResult result = co_await first;
    if (result.is_error() || !follow_up)
        co_return result;
    auto native = run_step(captured, unread, std::move(*follow_up));
    co_return co_await native;
}

DriveFuture run_step(std::shared_ptr<Engine::Captured> captured, std::shared_ptr<std::vector<std::string>> unread,
                     DriveOp op)
{
    const std::string label = op_name(op);
    auto built = step_for(op);
    if (built.is_error())
        co_return Err { cf::Fail { built.release_error() } };
    const Step step = built.release_value();
    const std::uint32_t revision = take_capture_revision();
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t waited = 0;
    for (;;) {
        Reply reply = exec(step, revision);
        if (reply.ok) {
            if (const auto* shot = std::get_if<dop::Shot>(&op)) {
                if (reply.png_base64)
                    captured->emplace_back(shot->name, b64decode(*reply.png_base64));
            } else if (std::holds_alternative<dop::AssertNative>(op) || std::holds_alternative<dop::AssertFrame>(op)
                       || std::holds_alternative<dop::SamplePixel>(op)) {
                std::string id = std::visit(
                    [](const auto& o) -> std::string {
                        if constexpr (requires { { o.id } -> std::convertible_to<std::string>; })
                            return std::string(o.id);
                        else
                            return {};
                    },
                    op);
                if (reply.data) {
                    json data = json::parse(reply.data->text, nullptr, false);
                    if (data.is_object() && data.contains("unread") && data["unread"].is_array())
                        for (const json& entry : data["unread"])
                            if (entry.is_string())
                                unread->push_back(id + " " + entry.get<std::string>());
                }
            }
            co_return cf::DriveResult {};
        }
        const std::string error = reply.error.value_or("failed");
        const auto elapsed = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (!reply.retryable || std::max<std::uint64_t>(elapsed, waited) >= RETRY_BUDGET_MS)
            co_return Err { cf::Fail { label + ": " + error } };
        const std::uint32_t wait = reply.fast_retry ? 16 : 100;
        auto sleeping = zub_core::present::sleep(wait);
        co_await sleeping;
        waited += wait;
    }
}

zub_base::Result<Step, std::string> step_for(const DriveOp& op)
{
    auto step = zub_script_protocol::read_step(step_object(op).dump());
    if (step.is_error())
        return Err { op_name(op) + ": " + step.error() };
    return step.release_value();
}

std::string op_name(const DriveOp& op)
{
    return std::visit(
        [](const auto& o) -> std::string {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, dop::Tap> || std::is_same_v<T, dop::TapAt>)
                return "tap " + o.id;
            else if constexpr (std::is_same_v<T, dop::Input>)
                return "input " + o.id;
            else if constexpr (std::is_same_v<T, dop::Toggle>)
                return "toggle " + o.id;
            else if constexpr (std::is_same_v<T, dop::SetValue>)
                return "set_value " + o.id;
            else if constexpr (std::is_same_v<T, dop::Select>)
                return "select " + o.id;
            else if constexpr (std::is_same_v<T, dop::Focus>)
                return "focus " + o.id;
            else if constexpr (std::is_same_v<T, dop::Submit>)
                return "submit " + o.id;
            else if constexpr (std::is_same_v<T, dop::Navigate>)
                return "navigate " + o.route;
            else if constexpr (std::is_same_v<T, dop::AssertRoute>)
                return "assert_route " + o.route;
            else if constexpr (std::is_same_v<T, dop::WaitIdle>)
                return "wait_idle";
            else if constexpr (std::is_same_v<T, dop::A11yAudit>)
                return "a11y_audit";
            else if constexpr (std::is_same_v<T, dop::NavBack>)
                return "nav_back";
            else if constexpr (std::is_same_v<T, dop::DialogsScripted>)
                return "dialog_mode";
            else if constexpr (std::is_same_v<T, dop::AssertPresented>)
                return "assert_presented";
            else if constexpr (std::is_same_v<T, dop::Pause>)
                return "pause";
            else if constexpr (std::is_same_v<T, dop::Shot>)
                return "shot " + o.name;
            else if constexpr (std::is_same_v<T, dop::AssertText>)
                return "assert_text " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertVisible>)
                return "assert_visible " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertMissing>)
                return "assert_missing " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertHidden>)
                return "assert_hidden " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertFocused>)
                return "assert_focused " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertNative>)
                return "assert_native " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertFrame>)
                return "assert_frame " + o.id;
            else if constexpr (std::is_same_v<T, dop::SamplePixel>)
                return "sample_pixel " + o.id;
            else if constexpr (std::is_same_v<T, dop::Activate>)
                return "activate " + o.id;
            else if constexpr (std::is_same_v<T, dop::Reorder>)
                return "reorder " + o.id;
            else if constexpr (std::is_same_v<T, dop::DeleteRow>)
                return "delete_row " + o.id;
            else if constexpr (std::is_same_v<T, dop::SwipeRow>)
                return "swipe_row " + o.id;
            else if constexpr (std::is_same_v<T, dop::ScrollTo>)
                return "scroll_to " + o.id;
            else if constexpr (std::is_same_v<T, dop::Menu>)
                return "menu " + o.id;
            else if constexpr (std::is_same_v<T, dop::Hover> || std::is_same_v<T, dop::HoverLeave>)
                return "hover " + o.id;
            else if constexpr (std::is_same_v<T, dop::Pan>)
                return "pan " + o.id;
            else if constexpr (std::is_same_v<T, dop::Pinch>)
                return "pinch " + o.id;
            else if constexpr (std::is_same_v<T, dop::Rotate>)
                return "rotate " + o.id;
            else if constexpr (std::is_same_v<T, dop::Drag>)
                return "drag " + o.id;
            else if constexpr (std::is_same_v<T, dop::Key>)
                return "key " + o.key;
            else if constexpr (std::is_same_v<T, dop::AssertAnnounced>)
                return "assert_announced " + o.text;
            else if constexpr (std::is_same_v<T, dop::AssertValue> || std::is_same_v<T, dop::AssertOn>)
                return "assert_value " + o.id;
            else if constexpr (std::is_same_v<T, dop::AssertOpenedUrl>)
                return "assert_opened_url " + o.url;
            else if constexpr (std::is_same_v<T, dop::Expand>)
                return "expand " + o.id + " " + o.row;
            else if constexpr (std::is_same_v<T, dop::TreeMove>)
                return "tree_move " + o.id + " " + o.row;
            else if constexpr (std::is_same_v<T, dop::ContextMenu>)
                return "context_menu " + o.id + " " + o.item;
            else if constexpr (std::is_same_v<T, dop::ToolbarPress> || std::is_same_v<T, dop::ToolbarToggle>)
                return "toolbar " + o.item;
            else
                return "respond";
        },
        op);
}

// ---- The case limit

std::uint64_t Stopwatch::elapsed_ms() const
{
    auto elapsed = std::chrono::steady_clock::now() - m_start;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    return static_cast<std::uint64_t>(secs.count()) * 1000 + static_cast<std::uint64_t>(nanos.count()) / 1'000'000;
}

Guarded::Guarded(DriveFuture future, bool limited, double secs) : m_future(std::move(future)), m_secs(secs)
{
    if (limited)
        m_timer.emplace(zub_core::present::sleep(millis(secs)));
}

zub_async::Poll<zub_base::Result<void, std::string>> Guarded::poll(zub_async::Context& cx)
{
    using Out = zub_base::Result<void, std::string>;
    if (m_future) {
        try {
            auto answer = m_future->poll(cx);
            if (answer.is_ready()) {
                cf::DriveResult result = answer.take();
                m_future.reset();
                if (result.is_error())
                    return Out(Err { result.error().message });
                return Out {};
            }
        } catch (...) {
            m_future.reset();
            return Out(Err { "panicked: " + cf::panic_message(std::current_exception()) });
        }
    }
    if (m_timer && m_timer->poll(cx).is_ready()) {
        // Dropping the case abandons whatever it waited for.
        m_future.reset();
        return Out(Err { fmt::format("timed out after {} s", zub_script_protocol::format::number(m_secs)) });
    }
    return zub_async::pending;
}

} // namespace zub_script::conformance
