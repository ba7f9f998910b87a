#pragma once

// The window service of the main thread: the registry of open windows, the
// handles through which pieces and the application change, focus, open and
// close them, the focus queries, and the quit rules. A window is a root node
// of the installed tree; its handle is nothing but that root.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_geometry/geometry.hpp>
#include <zub_reactive/scope.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_spec/a11y.hpp>
#include <zub_spec/shell.hpp>
#include <zub_spec/window_options.hpp>

namespace zub_core::windows {

using tree::RNode;
using zub_geometry::Insets;
using zub_geometry::Point;
using zub_geometry::Rect;
using zub_reactive::Scope;
using zub_reactive::Signal;
using zub_spec::WindowOptions;
using zub_spec::WindowSetting;
using zub_spec::WindowSize;
using zub_spec::WindowState;

// 0 is the primary kind, 1 the preferences window; every other value is not primary.
enum class WindowKind : std::uint8_t { Primary = 0, Auxiliary = 1 };

using Callback = zub_base::SharedFunction<void()>;
// Builds a window's content, once.
using ContentFn = zub_base::UniqueFunction<build::AnyPiece()>;
using SharedContentFn = zub_base::SharedFunction<build::AnyPiece()>;

// How a window is shown. A record is live while its tier is a native window
// whose close was not asked, or pending.
struct NativeTier {
    // Set once the service asked the backend to close the window.
    bool close_asked = false;
};
// The backend creates the native window later; title and content wait here.
struct PendingTier {
    std::string title;
    std::optional<ContentFn> content;
};
// A window's content shown over the primary window as a "zub.cover" node,
// which is also the record's root.
struct CoverTier {
    RNode node;
    // Set while the backend animates the cover away; a revive clears it.
    std::shared_ptr<bool> dismissing = std::make_shared<bool>(false);
    // The last size the backend reported for the cover node.
    std::shared_ptr<std::optional<zub_geometry::Size>> last_size = std::make_shared<std::optional<zub_geometry::Size>>();
    bool sheet = false;
};
struct Tier {
    using Native = NativeTier;
    using Pending = PendingTier;
    using Cover = CoverTier;
    std::variant<Native, Pending, Cover> value;
};

// A copyable handle of an open window: its root node. A handle whose window
// has no record makes every method a no-op answering nothing, false or none.
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(RNode root) : m_root(root) {}
    RNode root() const { return m_root; }

    void focus() const;
    bool is_open() const;
    bool is_native() const;
    std::optional<Rect> frame() const;
    // The state rail: writing the signal drives the native window.
    Signal<WindowState> state() const;
    void set_state(WindowState state) const;
    Insets safe_area() const;
    void set_title(std::string_view title) const;
    void set_content_scope(Scope scope) const;
    std::vector<zub_spec::NodeId> tab_order() const;

    // Native windows only; other tiers ignore them.
    void apply(const WindowSetting& setting) const;
    void set_frame(std::optional<Point> top_left, std::optional<WindowSize> content_size) const;
    void set_limits(std::optional<WindowSize> min, std::optional<WindowSize> max) const;
    void set_level(bool floating) const;
    void set_visible(bool visible) const;
    void set_closable(bool closable) const;
    void set_resizable(bool resizable) const;
    void set_minimizable(bool minimizable) const;
    void set_maximizable(bool maximizable) const;
    void set_appearance(std::uint8_t mode) const;
    void set_skip_taskbar(bool skip) const;
    void set_on_all_workspaces(bool on) const;
    void set_content_protected(bool on) const;
    void request_attention(std::uint8_t level) const;
    // Runs the callback whenever the window becomes key.
    void on_focus(Callback callback) const;

    // Closes the window: a native window is asked to close and is torn down
    // by its will-close event; a pending window is torn down at once.
    void close() const;
    // Runs when the window is torn down, after its nodes are gone.
    void on_close(Callback callback) const;
    // A user's close request is refused and the callback runs instead.
    void on_close_request(Callback callback) const;

    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;

private:
    RNode m_root;
};

// ---- Covers

// Opens the content as a cover over the primary window and registers it. A
// window other than a primary one becomes a sheet when the primary window is
// not compact and the backend presents sheets natively.
WindowHandle open_as_cover(std::optional<std::string> key, WindowKind kind, Scope scope, ContentFn content);
// A cover whose dismissal is under way is presented again.
void revive_if_dismissing(RNode root);

// ---- Registry and queries

void register_window(RNode root, std::optional<std::string> key, WindowKind kind, Scope scope, Tier tier);
// Skips native windows whose close was asked.
std::optional<WindowHandle> window_by_key(std::string_view key);
std::optional<RNode> window_root_by_key(std::string_view key);
std::optional<WindowKind> window_kind_of(RNode root);
std::size_t primary_window_count();
std::size_t open_window_count();
std::optional<WindowHandle> initial_window();
// The window being built, else the focused one, else the initial one.
std::optional<WindowHandle> current_window();
std::optional<WindowHandle> focused_window();
// The focused window's root, else the tree's root node.
RNode focused_root();
// Tracked on the focus revision: the focused (else the initial) window's content scope, else its scope.
std::optional<Scope> focused_scope();
std::vector<Scope> focused_scope_chain();
// Bumped whenever the set of windows, the focus or a content scope changes.
Signal<std::uint64_t> focus_revision();
void set_launch_options(WindowOptions options);
std::optional<WindowOptions> launch_options();
std::uint64_t new_window_action_id();
bool native_window_tabs();
void group_windows(const std::vector<WindowHandle>& windows);
// The displays; one made up from the root's frame when the backend reports none.
std::vector<zub_spec::Monitor> monitors();
// Empties the registry (tree uninstall and remount); launch options and the revision stay.
void reset_windows();

// ---- Opening, closing, quitting

// Focuses an open window with the options' key instead of opening another.
WindowHandle open_window(WindowOptions options, ContentFn content);
std::optional<WindowHandle> open_new_window();
std::optional<WindowHandle> open_new_window_for_group(std::string_view group);
void register_tab_new(std::string group, Callback action);
// Completes a pending window once the backend made its native window.
bool finish_window_open(RNode root, void* native_content, double width, double height);
void adopt_initial_window(RNode root, Scope scope);
void wire_window_events(RNode root);
// The answer to the native should-close question: true lets the window close.
// A panic inside answers true, so a contained failure never traps a window open.
bool native_close_requested(std::uint64_t node_id);
void teardown(RNode root);
void quit();

// ---- Stock windows of the application menu
//
// The preferences window, the About window and the update check each have a
// slot of this thread and a menu action registered the first time; the
// application menu is installed again when they appear. reset_windows empties
// the slots and keeps the action ids.

// Replaces the preferences registration; `open_preferences` opens the content
// with the options under the key "zub.preferences" as an auxiliary window.
void register_preferences_with(WindowOptions options, SharedContentFn content);
// Opens or focuses the preferences window; false (and a warning) when none is registered.
bool open_preferences();
std::uint64_t preferences_action_id();
// Replaces the action that shows About.
void register_about(Callback action);
// About opens the content with the options under the key "zub.about" as an auxiliary window.
void register_about_window(WindowOptions options, SharedContentFn content);
// Runs the About action; false (and a warning) when none is registered.
bool open_about();
std::uint64_t about_action_id();
// Runs the application's update check; false when it has none.
bool check_for_updates();
std::uint64_t check_for_updates_action_id();

// ---- Remembered frames

void remember_frame(WindowHandle window, std::string_view name);
void save_remembered_frames();
std::optional<Rect> remembered_frame(WindowHandle window);

} // namespace zub_core::windows
