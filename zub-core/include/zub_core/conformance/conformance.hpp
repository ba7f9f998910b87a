#pragma once

// Conformance cases and what a case sees: the case builder, the registered
// test functions and their registry, the active case with the test host that
// shows it, the page-panic slot, the recorders of opened addresses and
// announcements, and `Drive`, the driver a case body uses. Each driver
// operation is one `DriveOp` handed to a `DriveBackend`; the automation
// layer's conformance engine is the backend of a run.
//
// Everything but the link-time table is per thread; the main thread's is the
// one a run uses. The host callback is called with no cell borrowed, so it
// may read `active()`.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_spec/caps.hpp>

namespace zub_core::conformance {

// A failure of a case: one message, shown as exactly that.
struct Fail {
    std::string message;
    friend bool operator==(const Fail&, const Fail&) = default;
};
using DriveResult = zub_base::Result<void, Fail>;
using DriveFuture = zub_async::Task<DriveResult>;

// ---- Driver operations, in their fixed order

struct NativeExpect {
    std::optional<std::string> text;
    std::optional<double> number;
    std::optional<bool> checked;
    std::optional<bool> enabled;
    std::optional<bool> visible;
    friend bool operator==(const NativeExpect&, const NativeExpect&) = default;
};

struct FrameExpect {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::string> relative_to;
    std::optional<double> tolerance;
    friend bool operator==(const FrameExpect&, const FrameExpect&) = default;
};

namespace drive_ops {

#define ZUB_DRIVE_OP(Type, ...)                                                                                        \
    struct Type {                                                                                                      \
        __VA_ARGS__                                                                                                    \
        friend bool operator==(const Type&, const Type&) = default;                                                    \
    }

ZUB_DRIVE_OP(Tap, std::string id;);
ZUB_DRIVE_OP(Input, std::string id; std::string text;);
ZUB_DRIVE_OP(Toggle, std::string id; bool on = false;);
ZUB_DRIVE_OP(SetValue, std::string id; double value = 0;);
ZUB_DRIVE_OP(Select, std::string id; std::uint64_t index = 0;);
ZUB_DRIVE_OP(Focus, std::string id;);
ZUB_DRIVE_OP(Submit, std::string id;);
ZUB_DRIVE_OP(Navigate, std::string route;);
ZUB_DRIVE_OP(WaitIdle, );
ZUB_DRIVE_OP(Pause, double secs = 0;);
ZUB_DRIVE_OP(Shot, std::string name;);
ZUB_DRIVE_OP(AssertText, std::string id; std::string text;);
ZUB_DRIVE_OP(AssertVisible, std::string id;);
ZUB_DRIVE_OP(AssertMissing, std::string id;);
ZUB_DRIVE_OP(AssertHidden, std::string id;);
ZUB_DRIVE_OP(Hover, std::string id; std::optional<std::pair<double, double>> at;);
ZUB_DRIVE_OP(HoverLeave, std::string id;);
ZUB_DRIVE_OP(Pan, std::string id; double dx = 0; double dy = 0;);
ZUB_DRIVE_OP(Pinch, std::string id; double scale = 1;);
ZUB_DRIVE_OP(Rotate, std::string id; double rotation = 0;);
ZUB_DRIVE_OP(Drag, std::string id; double from_x = 0; double from_y = 0; double to_x = 0; double to_y = 0;);
ZUB_DRIVE_OP(TapAt, std::string id; double x = 0; double y = 0;);
ZUB_DRIVE_OP(Key, std::string key; std::optional<std::string> id;);
ZUB_DRIVE_OP(AssertAnnounced, std::string text;);
ZUB_DRIVE_OP(AssertValue, std::string id; double value = 0;);
ZUB_DRIVE_OP(AssertOn, std::string id; bool on = false;);
ZUB_DRIVE_OP(AssertFocused, std::string id; bool focused = false;);
ZUB_DRIVE_OP(AssertRoute, std::string route;);
ZUB_DRIVE_OP(A11yAudit, std::optional<std::string> id;);
ZUB_DRIVE_OP(AssertNative, std::string id; NativeExpect expect;);
ZUB_DRIVE_OP(AssertFrame, std::string id; FrameExpect expect;);
ZUB_DRIVE_OP(SamplePixel, std::string id; std::string color; double x = 0; double y = 0;);
ZUB_DRIVE_OP(AssertOpenedUrl, std::string url;);
ZUB_DRIVE_OP(Activate, std::string id; std::uint64_t index = 0;);
ZUB_DRIVE_OP(Reorder, std::string id; std::uint64_t from = 0; std::uint64_t to = 0;);
ZUB_DRIVE_OP(DeleteRow, std::string id; std::uint64_t row = 0;);
ZUB_DRIVE_OP(SwipeRow, std::string id; std::uint64_t row = 0; bool leading = false; std::uint64_t action = 0;);
ZUB_DRIVE_OP(ScrollTo, std::string id; std::string edge;);
ZUB_DRIVE_OP(Expand, std::string id; std::string row; bool expanded = true;);
ZUB_DRIVE_OP(NavBack, );
ZUB_DRIVE_OP(TreeMove, std::string id; std::string row; std::optional<std::string> parent;
             std::optional<std::uint64_t> index;);
ZUB_DRIVE_OP(ContextMenu, std::string id; std::string item;);
ZUB_DRIVE_OP(Menu, std::string id;);
ZUB_DRIVE_OP(ToolbarPress, std::string item;);
ZUB_DRIVE_OP(ToolbarToggle, std::string item; bool on = false;);
ZUB_DRIVE_OP(DialogsScripted, bool on = false;);
ZUB_DRIVE_OP(AssertPresented, std::optional<std::string> title;);
ZUB_DRIVE_OP(Respond, std::optional<std::uint64_t> button;);
ZUB_DRIVE_OP(RespondText, std::string text;);

#undef ZUB_DRIVE_OP

} // namespace drive_ops

using DriveOp = std::variant<
    drive_ops::Tap, drive_ops::Input, drive_ops::Toggle, drive_ops::SetValue, drive_ops::Select, drive_ops::Focus,
    drive_ops::Submit, drive_ops::Navigate, drive_ops::WaitIdle, drive_ops::Pause, drive_ops::Shot,
    drive_ops::AssertText, drive_ops::AssertVisible, drive_ops::AssertMissing, drive_ops::AssertHidden,
    drive_ops::Hover, drive_ops::HoverLeave, drive_ops::Pan, drive_ops::Pinch, drive_ops::Rotate, drive_ops::Drag,
    drive_ops::TapAt, drive_ops::Key, drive_ops::AssertAnnounced, drive_ops::AssertValue, drive_ops::AssertOn,
    drive_ops::AssertFocused, drive_ops::AssertRoute, drive_ops::A11yAudit, drive_ops::AssertNative,
    drive_ops::AssertFrame, drive_ops::SamplePixel, drive_ops::AssertOpenedUrl, drive_ops::Activate,
    drive_ops::Reorder, drive_ops::DeleteRow, drive_ops::SwipeRow, drive_ops::ScrollTo, drive_ops::Expand,
    drive_ops::NavBack, drive_ops::TreeMove, drive_ops::ContextMenu, drive_ops::Menu, drive_ops::ToolbarPress,
    drive_ops::ToolbarToggle, drive_ops::DialogsScripted, drive_ops::AssertPresented, drive_ops::Respond,
    drive_ops::RespondText>;

static_assert(std::variant_size_v<DriveOp> == 49);

class DriveBackend {
public:
    virtual ~DriveBackend() = default;
    virtual DriveFuture run(DriveOp op) = 0;
};

// A shared handle to a backend; copies share it.
class Drive {
public:
    explicit Drive(std::shared_ptr<DriveBackend> backend) : m_backend(std::move(backend)) {}

    DriveFuture tap(std::string_view id) const;
    DriveFuture input(std::string_view id, std::string_view text) const;
    DriveFuture toggle(std::string_view id, bool on) const;
    DriveFuture set_value(std::string_view id, double value) const;
    DriveFuture select(std::string_view id, std::uint64_t index) const;
    DriveFuture focus(std::string_view id) const;
    DriveFuture submit(std::string_view id) const;
    DriveFuture navigate(std::string_view route) const;
    DriveFuture wait_idle() const;
    DriveFuture pause(double secs) const;
    DriveFuture shot(std::string_view name) const;
    DriveFuture assert_text(std::string_view id, std::string_view text) const;
    DriveFuture assert_visible(std::string_view id) const;
    DriveFuture assert_missing(std::string_view id) const;
    DriveFuture assert_hidden(std::string_view id) const;
    DriveFuture hover(std::string_view id, std::optional<std::pair<double, double>> at = std::nullopt) const;
    DriveFuture hover_leave(std::string_view id) const;
    DriveFuture pan(std::string_view id, double dx, double dy) const;
    DriveFuture pinch(std::string_view id, double scale) const;
    DriveFuture rotate(std::string_view id, double rotation) const;
    DriveFuture drag(std::string_view id, double from_x, double from_y, double to_x, double to_y) const;
    DriveFuture tap_at(std::string_view id, double x, double y) const;
    DriveFuture key(std::optional<std::string_view> id, std::string_view key) const;
    DriveFuture assert_announced(std::string_view text) const;
    DriveFuture assert_value(std::string_view id, double value) const;
    DriveFuture assert_on(std::string_view id, bool on) const;
    DriveFuture assert_focused(std::string_view id, bool focused) const;
    DriveFuture assert_route(std::string_view route) const;
    DriveFuture a11y_audit(std::optional<std::string_view> id = std::nullopt) const;
    DriveFuture assert_native(std::string_view id, NativeExpect expect) const;
    DriveFuture assert_enabled(std::string_view id, bool enabled) const;
    DriveFuture assert_frame(std::string_view id, FrameExpect expect) const;
    DriveFuture assert_size(std::string_view id, double width, double height) const;
    DriveFuture sample_pixel(std::string_view id, std::string_view color, double x, double y) const;
    DriveFuture assert_opened_url(std::string_view url) const;
    DriveFuture activate(std::string_view id, std::uint64_t index) const;
    DriveFuture reorder(std::string_view id, std::uint64_t from, std::uint64_t to) const;
    DriveFuture delete_row(std::string_view id, std::uint64_t row) const;
    DriveFuture swipe_row(std::string_view id, std::uint64_t row, bool leading, std::uint64_t action) const;
    DriveFuture scroll_to(std::string_view id, std::string_view edge) const;
    DriveFuture expand(std::string_view id, std::string_view row, bool expanded) const;
    DriveFuture nav_back() const;
    DriveFuture tree_move(std::string_view id, std::string_view row, std::optional<std::string_view> parent,
                          std::optional<std::uint64_t> index) const;
    DriveFuture context_menu(std::string_view id, std::string_view item) const;
    DriveFuture menu(std::string_view id) const;
    DriveFuture toolbar_press(std::string_view item) const;
    DriveFuture toolbar_toggle(std::string_view item, bool on) const;
    DriveFuture dialogs_scripted(bool on) const;
    DriveFuture assert_presented(std::optional<std::string_view> title = std::nullopt) const;
    DriveFuture respond(std::optional<std::uint64_t> button = std::nullopt) const;
    DriveFuture respond_text(std::string_view text) const;
    // Without the backend: success when the condition holds, else the message.
    static DriveFuture check(bool condition, std::string message);

private:
    DriveFuture run(DriveOp op) const { return m_backend->run(std::move(op)); }
    std::shared_ptr<DriveBackend> m_backend;
};

// ---- Cases

using PageFn = zub_base::SharedFunction<build::AnyPiece()>;
using BodyFn = zub_base::SharedFunction<DriveFuture(Drive)>;
using SupportQuery = zub_base::SharedFunction<zub_spec::Support()>;

// Fields whose names the builder operations take (`proves`, `requires`)
// carry another name here.
struct Case {
    std::string name;
    bool headless = false;
    std::optional<double> timeout_secs;
    std::vector<std::string> proofs;
    std::vector<zub_spec::Cap> required;
    std::vector<std::pair<std::string, SupportQuery>> supports;
    std::vector<std::string> shots;
    std::optional<PageFn> page;
    std::optional<BodyFn> body;

    Case proves(std::string_view kind) &&;
    Case proves_cap(zub_spec::Cap cap) &&;
    Case proves_duty(std::string_view duty) &&;
    Case proves_modifier(std::string_view modifier) &&;
    Case requires_cap(zub_spec::Cap cap) &&;
    Case requires_support(std::string name, SupportQuery query) &&;
    Case shot(std::string name) &&;
    // How a case is first made.
    Case with_page(PageFn page) &&;
    Case with_body(BodyFn body) &&;
    Case with_timeout(double secs) &&;
    Case as_headless() &&;

    std::optional<build::AnyPiece> build_page() const;
    DriveFuture run_body(Drive drive) const;
    // The name of the first support whose answer is unsupported.
    std::optional<std::string> missing_support() const;
};

// One registered test.
struct TestFn {
    const char* full_name; // "package::module::function"
    Case (*make)();

    // The last segment, trimmed, with "_" as "-".
    std::string name() const;
    // `make()` with its name replaced by name().
    Case make_case() const;
    friend bool operator==(const TestFn& a, const TestFn& b) { return a.make == b.make; }
};

// The link-time table: empty in this program.
std::vector<TestFn> compiled_tests();
// The table, then the registrations of this thread not already listed.
std::vector<TestFn> tests();
void register_test(TestFn test);
// Sorted by name in byte order, stable.
std::vector<Case> cases();
std::optional<Case> case_named(std::string_view name);

namespace registry {
// The first name of the link-time table met twice fails the run.
zub_base::Result<void, std::string> validate_registry();
} // namespace registry

// ---- Active case and host

using HostFn = zub_base::SharedFunction<void()>;
void set_host(HostFn host);
// Stores the case and clears a pending page panic; true when a host
// re-rendered it, false without a host (the case is stored all the same).
bool set_active(Case c);
std::optional<Case> active();
void clear_active();

// ---- Page panics

void note_page_panic(std::string message);
std::optional<std::string> take_page_panic();
// The text of a caught panic; "a panic with no message" when it carries none.
std::string panic_message(const std::exception_ptr& payload);

// ---- Recorders of opened addresses and announcements

// On: both start recording into empty lists; off: not recording.
void set_intercepting_urls(bool on);
// True (and recorded) while recording: the tree then does not open the address.
bool intercept_open_url(std::string_view url);
std::vector<std::string> opened_urls();
void note_announcement(std::string_view text);
std::vector<std::string> announcements();

} // namespace zub_core::conformance
