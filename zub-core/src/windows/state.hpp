#pragma once

// The window service's per-thread slots. Lookups copy out what they need and
// call nothing while they look, so that callbacks, tree calls and reactive
// writes may come back into the service.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_core/windows/windows.hpp>

namespace zub_core::windows::detail {

struct WindowRecord {
    std::optional<std::string> key;
    std::optional<std::string> frame_name;
    Tier tier;
    RNode root_node;
    Scope scope;
    std::shared_ptr<std::vector<Callback>> on_close = std::make_shared<std::vector<Callback>>();
    std::optional<Signal<WindowState>> state;
    std::shared_ptr<WindowState> native_state = std::make_shared<WindowState>(WindowState::Normal);
    std::optional<Scope> content_scope;
    std::optional<Callback> close_handler;
    bool auxiliary = false;
    bool focused = false;
    WindowKind kind = WindowKind::Primary;

    bool is_native() const { return std::holds_alternative<Tier::Native>(tier.value); }
    bool close_asked() const
    {
        const auto* native = std::get_if<Tier::Native>(&tier.value);
        return native && native->close_asked;
    }
    bool is_live() const { return !close_asked(); }
};

struct State {
    std::vector<WindowRecord> windows;
    std::optional<Signal<std::uint64_t>> focus_revision;
    std::optional<RNode> initial;
    std::optional<WindowOptions> launch_options;
    bool quitting = false;
    std::optional<SharedContentFn> new_window;
    std::uint64_t new_window_action = 0;
    std::vector<std::pair<std::string, Callback>> tab_new;
    std::vector<std::pair<std::string, SharedContentFn>> group_windows;
    // The stock windows: cleared by reset_windows; the action ids stay.
    std::optional<std::pair<SharedContentFn, WindowOptions>> prefs;
    std::uint64_t prefs_action = 0;
    std::optional<Callback> about;
    std::uint64_t about_action = 0;
    std::optional<Callback> updates;
    std::uint64_t updates_action = 0;
};

State& state();
WindowRecord* record_of(RNode root);
void bump_revision();
// The tree's root node; none without a tree.
std::optional<RNode> tree_root();
// A native window's root when the record exists and is native.
bool is_native_record(RNode root);
void apply_native(RNode root, const WindowSetting& setting);

} // namespace zub_core::windows::detail
