#include <zub_core/conformance/conformance.hpp>

#include <algorithm>

#include <fmt/core.h>

#include <zub_base/ascii.hpp>
#include <zub_base/panic.hpp>
#include "tree/seams.hpp"

namespace zub_core::conformance {

namespace ops = drive_ops;

namespace {

std::string copy(std::string_view text) { return std::string(text); }
std::optional<std::string> copy(std::optional<std::string_view> text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

struct ThreadState {
    std::vector<TestFn> runtime;
    std::optional<Case> active;
    std::optional<HostFn> host;
    std::optional<std::string> page_panic;
    std::optional<std::vector<std::string>> opened;
    std::optional<std::vector<std::string>> announced;
};

ThreadState& state()
{
    thread_local ThreadState s;
    return s;
}

} // namespace

// ---- Drive

DriveFuture Drive::tap(std::string_view id) const { return run(ops::Tap { copy(id) }); }
DriveFuture Drive::input(std::string_view id, std::string_view text) const { return run(ops::Input { copy(id), copy(text) }); }
DriveFuture Drive::toggle(std::string_view id, bool on) const { return run(ops::Toggle { copy(id), on }); }
DriveFuture Drive::set_value(std::string_view id, double value) const { return run(ops::SetValue { copy(id), value }); }
DriveFuture Drive::select(std::string_view id, std::uint64_t index) const { return run(ops::Select { copy(id), index }); }
DriveFuture Drive::focus(std::string_view id) const { return run(ops::Focus { copy(id) }); }
DriveFuture Drive::submit(std::string_view id) const { return run(ops::Submit { copy(id) }); }
DriveFuture Drive::navigate(std::string_view route) const { return run(ops::Navigate { copy(route) }); }
DriveFuture Drive::wait_idle() const { return run(ops::WaitIdle {}); }
DriveFuture Drive::pause(double secs) const { return run(ops::Pause { secs }); }
DriveFuture Drive::shot(std::string_view name) const { return run(ops::Shot { copy(name) }); }
DriveFuture Drive::assert_text(std::string_view id, std::string_view text) const
{
    return run(ops::AssertText { copy(id), copy(text) });
}
DriveFuture Drive::assert_visible(std::string_view id) const { return run(ops::AssertVisible { copy(id) }); }
DriveFuture Drive::assert_missing(std::string_view id) const { return run(ops::AssertMissing { copy(id) }); }
DriveFuture Drive::assert_hidden(std::string_view id) const { return run(ops::AssertHidden { copy(id) }); }
DriveFuture Drive::hover(std::string_view id, std::optional<std::pair<double, double>> at) const
{
    return run(ops::Hover { copy(id), at });
}
DriveFuture Drive::hover_leave(std::string_view id) const { return run(ops::HoverLeave { copy(id) }); }
DriveFuture Drive::pan(std::string_view id, double dx, double dy) const { return run(ops::Pan { copy(id), dx, dy }); }
DriveFuture Drive::pinch(std::string_view id, double scale) const { return run(ops::Pinch { copy(id), scale }); }
DriveFuture Drive::rotate(std::string_view id, double rotation) const { return run(ops::Rotate { copy(id), rotation }); }
DriveFuture Drive::drag(std::string_view id, double from_x, double from_y, double to_x, double to_y) const
{
    return run(ops::Drag { copy(id), from_x, from_y, to_x, to_y });
}
DriveFuture Drive::tap_at(std::string_view id, double x, double y) const { return run(ops::TapAt { copy(id), x, y }); }
DriveFuture Drive::key(std::optional<std::string_view> id, std::string_view key) const
{
    return run(ops::Key { copy(key), copy(id) });
}
DriveFuture Drive::assert_announced(std::string_view text) const { return run(ops::AssertAnnounced { copy(text) }); }
DriveFuture Drive::assert_value(std::string_view id, double value) const
{
    return run(ops::AssertValue { copy(id), value });
}
DriveFuture Drive::assert_on(std::string_view id, bool on) const { return run(ops::AssertOn { copy(id), on }); }
DriveFuture Drive::assert_focused(std::string_view id, bool focused) const
{
    return run(ops::AssertFocused { copy(id), focused });
}
DriveFuture Drive::assert_route(std::string_view route) const { return run(ops::AssertRoute { copy(route) }); }
DriveFuture Drive::a11y_audit(std::optional<std::string_view> id) const { return run(ops::A11yAudit { copy(id) }); }
DriveFuture Drive::assert_native(std::string_view id, NativeExpect expect) const
{
    return run(ops::AssertNative { copy(id), std::move(expect) });
}
DriveFuture Drive::assert_enabled(std::string_view id, bool enabled) const
{
    NativeExpect expect;
    expect.enabled = enabled;
    return run(ops::AssertNative { copy(id), std::move(expect) });
}
DriveFuture Drive::assert_frame(std::string_view id, FrameExpect expect) const
{
    return run(ops::AssertFrame { copy(id), std::move(expect) });
}
DriveFuture Drive::assert_size(std::string_view id, double width, double height) const
{
    FrameExpect expect;
    expect.width = width;
    expect.height = height;
    return run(ops::AssertFrame { copy(id), std::move(expect) });
}
DriveFuture Drive::sample_pixel(std::string_view id, std::string_view color, double x, double y) const
{
    return run(ops::SamplePixel { copy(id), copy(color), x, y });
}
DriveFuture Drive::assert_opened_url(std::string_view url) const { return run(ops::AssertOpenedUrl { copy(url) }); }
DriveFuture Drive::activate(std::string_view id, std::uint64_t index) const
{
    return run(ops::Activate { copy(id), index });
}
DriveFuture Drive::reorder(std::string_view id, std::uint64_t from, std::uint64_t to) const
{
    return run(ops::Reorder { copy(id), from, to });
}
DriveFuture Drive::delete_row(std::string_view id, std::uint64_t row) const { return run(ops::DeleteRow { copy(id), row }); }
DriveFuture Drive::swipe_row(std::string_view id, std::uint64_t row, bool leading, std::uint64_t action) const
{
    return run(ops::SwipeRow { copy(id), row, leading, action });
}
DriveFuture Drive::scroll_to(std::string_view id, std::string_view edge) const
{
    return run(ops::ScrollTo { copy(id), copy(edge) });
}
DriveFuture Drive::expand(std::string_view id, std::string_view row, bool expanded) const
{
    return run(ops::Expand { copy(id), copy(row), expanded });
}
DriveFuture Drive::nav_back() const { return run(ops::NavBack {}); }
DriveFuture Drive::tree_move(std::string_view id, std::string_view row, std::optional<std::string_view> parent,
                             std::optional<std::uint64_t> index) const
{
    return run(ops::TreeMove { copy(id), copy(row), copy(parent), index });
}
DriveFuture Drive::context_menu(std::string_view id, std::string_view item) const
{
    return run(ops::ContextMenu { copy(id), copy(item) });
}
DriveFuture Drive::menu(std::string_view id) const { return run(ops::Menu { copy(id) }); }
DriveFuture Drive::toolbar_press(std::string_view item) const { return run(ops::ToolbarPress { copy(item) }); }
DriveFuture Drive::toolbar_toggle(std::string_view item, bool on) const
{
    return run(ops::ToolbarToggle { copy(item), on });
}
DriveFuture Drive::dialogs_scripted(bool on) const { return run(ops::DialogsScripted { on }); }
DriveFuture Drive::assert_presented(std::optional<std::string_view> title) const
{
    return run(ops::AssertPresented { copy(title) });
}
DriveFuture Drive::respond(std::optional<std::uint64_t> button) const { return run(ops::Respond { button }); }
DriveFuture Drive::respond_text(std::string_view text) const { return run(ops::RespondText { copy(text) }); }

DriveFuture Drive::check(bool condition, std::string message)
{
    if (condition)
        co_return DriveResult {};
    co_return zub_base::Err { Fail { std::move(message) } };
}

// ---- Case

Case Case::proves(std::string_view kind) &&
{
    proofs.push_back("kind:" + std::string(kind));
    return std::move(*this);
}
Case Case::proves_cap(zub_spec::Cap cap) &&
{
    proofs.push_back("cap:" + std::string(zub_spec::debug_text(cap)));
    return std::move(*this);
}
Case Case::proves_duty(std::string_view duty) &&
{
    proofs.push_back("duty:" + std::string(duty));
    return std::move(*this);
}
Case Case::proves_modifier(std::string_view modifier) &&
{
    proofs.push_back("modifier:" + std::string(modifier));
    return std::move(*this);
}
Case Case::requires_cap(zub_spec::Cap cap) &&
{
    required.push_back(cap);
    return std::move(*this);
}
Case Case::requires_support(std::string support_name, SupportQuery query) &&
{
    supports.emplace_back(std::move(support_name), std::move(query));
    return std::move(*this);
}
Case Case::shot(std::string shot_name) &&
{
    shots.push_back(std::move(shot_name));
    return std::move(*this);
}
Case Case::with_page(PageFn fn) &&
{
    page = std::move(fn);
    return std::move(*this);
}
Case Case::with_body(BodyFn fn) &&
{
    body = std::move(fn);
    return std::move(*this);
}
Case Case::with_timeout(double secs) &&
{
    timeout_secs = secs;
    return std::move(*this);
}
Case Case::as_headless() &&
{
    headless = true;
    return std::move(*this);
}

std::optional<build::AnyPiece> Case::build_page() const
{
    if (!page)
        return std::nullopt;
    return (*page)();
}

DriveFuture Case::run_body(Drive drive) const
{
    if (body)
        return (*body)(std::move(drive));
    return Drive::check(true, {});
}

std::optional<std::string> Case::missing_support() const
{
    for (const auto& [support_name, query] : supports)
        if (query() == zub_spec::Support::Unsupported)
            return support_name;
    return std::nullopt;
}

// ---- Registry

std::string TestFn::name() const
{
    std::string_view full = full_name ? full_name : "";
    if (auto at = full.rfind("::"); at != std::string_view::npos)
        full.remove_prefix(at + 2);
    std::string out(zub_base::ascii::trim(full));
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

Case TestFn::make_case() const
{
    Case c = make();
    c.name = name();
    return c;
}

std::vector<TestFn> compiled_tests() { return {}; }

std::vector<TestFn> tests()
{
    std::vector<TestFn> out = compiled_tests();
    for (const TestFn& t : state().runtime)
        if (std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    return out;
}

void register_test(TestFn test)
{
    auto& runtime = state().runtime;
    if (std::find(runtime.begin(), runtime.end(), test) == runtime.end())
        runtime.push_back(test);
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const TestFn& t : tests())
        out.push_back(t.make_case());
    std::stable_sort(out.begin(), out.end(), [](const Case& a, const Case& b) { return a.name < b.name; });
    return out;
}

std::optional<Case> case_named(std::string_view wanted)
{
    for (const TestFn& t : tests())
        if (t.name() == wanted)
            return t.make_case();
    return std::nullopt;
}

namespace registry {

zub_base::Result<void, std::string> validate_registry()
{
    std::vector<std::string> seen;
    for (const TestFn& t : compiled_tests()) {
        std::string n = t.name();
        if (std::find(seen.begin(), seen.end(), n) != seen.end())
            return zub_base::Err { fmt::format("duplicate conformance test name {}; rename one before running", n) };
        seen.push_back(std::move(n));
    }
    return {};
}

} // namespace registry

// ---- Active case and host

void set_host(HostFn host)
{
    std::optional<HostFn> old = std::exchange(state().host, std::move(host));
}

bool set_active(Case c)
{
    std::optional<Case> old = std::exchange(state().active, std::move(c));
    state().page_panic.reset();
    old.reset();
    std::optional<HostFn> host = state().host;
    if (!host)
        return false;
    (*host)();
    return true;
}

std::optional<Case> active() { return state().active; }

void clear_active()
{
    std::optional<Case> old = std::exchange(state().active, std::nullopt);
    old.reset();
    if (std::optional<HostFn> host = state().host)
        (*host)();
}

// ---- Page panics

void note_page_panic(std::string message) { state().page_panic = std::move(message); }

std::optional<std::string> take_page_panic() { return std::exchange(state().page_panic, std::nullopt); }

std::string panic_message(const std::exception_ptr& payload)
{
    return zub_base::panic_text(payload, "a panic with no message");
}

// ---- Recorders

void set_intercepting_urls(bool on)
{
    if (on) {
        state().opened.emplace();
        state().announced.emplace();
    } else {
        state().opened.reset();
        state().announced.reset();
    }
}

bool intercept_open_url(std::string_view url)
{
    if (!state().opened)
        return false;
    state().opened->emplace_back(url);
    return true;
}

std::vector<std::string> opened_urls() { return state().opened.value_or(std::vector<std::string> {}); }

void note_announcement(std::string_view text)
{
    if (state().announced)
        state().announced->emplace_back(text);
}

std::vector<std::string> announcements() { return state().announced.value_or(std::vector<std::string> {}); }

} // namespace zub_core::conformance

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(automation, Automation, {
    .intercept_open_url = conformance::intercept_open_url,
    .note_announcement = conformance::note_announcement,
});
