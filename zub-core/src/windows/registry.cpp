#include <utility>

#include <zub_core/ambient/ambient.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/reaction.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"
#include "windows/state.hpp"

namespace zub_core::windows {

using detail::record_of;
using detail::state;
using detail::WindowRecord;

namespace detail {

State& state() { return zub_core::detail::ThreadState<State>::get("zub_core::windows"); }

WindowRecord* record_of(RNode root)
{
    for (WindowRecord& record : state().windows) {
        if (record.root_node == root)
            return &record;
    }
    return nullptr;
}

void bump_revision()
{
    Signal<std::uint64_t> revision = focus_revision();
    revision.set(revision.get_untracked() + 1);
}

std::optional<RNode> tree_root()
{
    if (!tree::has_tree())
        return std::nullopt;
    return tree::with_tree([](tree::TreeOps& t) { return t.root_node(); });
}

bool is_native_record(RNode root)
{
    WindowRecord* record = record_of(root);
    return record && record->is_native();
}

void apply_native(RNode root, const WindowSetting& setting)
{
    if (!is_native_record(root))
        return;
    tree::with_tree([&](tree::TreeOps& t) { t.apply_window(root, setting); });
}

} // namespace detail

namespace {

// The state rail: the signal drives the native window, and a state the
// window reports lands in `native_state` first so that it does not echo back.
std::pair<Signal<WindowState>, std::shared_ptr<WindowState>> state_rail(RNode root, Scope scope)
{
    auto native_state = std::make_shared<WindowState>(WindowState::Normal);
    auto signal = Signal<WindowState>::new_in(scope, WindowState::Normal);
    scope.enter([&] {
        zub_reactive::bind_seeded(
            WindowState::Normal, [signal] { return signal.get(); },
            [root, native_state](WindowState value) {
                if (value != *native_state)
                    detail::apply_native(root, WindowSetting { WindowSetting::ShowState { value } });
            });
    });
    return { signal, native_state };
}

// The first live record with `focused` set.
const WindowRecord* focused_live()
{
    for (const WindowRecord& record : state().windows) {
        if (record.is_live() && record.focused)
            return &record;
    }
    return nullptr;
}

Scope scope_of(const WindowRecord& record) { return record.content_scope ? *record.content_scope : record.scope; }

} // namespace

void register_window(RNode root, std::optional<std::string> key, WindowKind kind, Scope scope, Tier tier)
{
    for (WindowRecord& record : state().windows)
        record.focused = false;
    auto [signal, native_state] = state_rail(root, scope);
    WindowRecord record;
    record.key = std::move(key);
    record.tier = std::move(tier);
    record.root_node = root;
    record.scope = scope;
    record.state = signal;
    record.native_state = std::move(native_state);
    record.kind = kind;
    record.auxiliary = kind != WindowKind::Primary;
    record.focused = true;
    state().windows.push_back(std::move(record));
    detail::bump_revision();
}

std::optional<WindowHandle> window_by_key(std::string_view key)
{
    for (const WindowRecord& record : state().windows) {
        if (record.key && *record.key == key && !record.close_asked())
            return WindowHandle(record.root_node);
    }
    return std::nullopt;
}

std::optional<RNode> window_root_by_key(std::string_view key)
{
    auto window = window_by_key(key);
    if (!window)
        return std::nullopt;
    return window->root();
}

std::optional<WindowKind> window_kind_of(RNode root)
{
    if (const WindowRecord* record = record_of(root))
        return record->kind;
    return std::nullopt;
}

std::size_t primary_window_count()
{
    std::size_t count = 0;
    for (const WindowRecord& record : state().windows)
        count += record.auxiliary ? 0 : 1;
    return count;
}

std::size_t open_window_count() { return state().windows.size(); }

std::optional<WindowHandle> initial_window()
{
    std::optional<RNode> initial = state().initial;
    if (initial && record_of(*initial))
        return WindowHandle(*initial);
    return std::nullopt;
}

std::optional<WindowHandle> current_window()
{
    std::optional<RNode> building = tree::seams::window_being_built();
    if (!building)
        building = detail::tree_root();
    if (building && record_of(*building))
        return WindowHandle(*building);
    if (const WindowRecord* focused = focused_live())
        return WindowHandle(focused->root_node);
    return initial_window();
}

std::optional<WindowHandle> focused_window()
{
    if (const WindowRecord* focused = focused_live())
        return WindowHandle(focused->root_node);
    return std::nullopt;
}

RNode focused_root()
{
    if (const WindowRecord* focused = focused_live())
        return focused->root_node;
    return detail::tree_root().value_or(RNode::null());
}

std::optional<Scope> focused_scope()
{
    focus_revision().track();
    if (const WindowRecord* focused = focused_live())
        return scope_of(*focused);
    if (std::optional<RNode> initial = state().initial) {
        if (const WindowRecord* record = record_of(*initial))
            return scope_of(*record);
    }
    return std::nullopt;
}

std::vector<Scope> focused_scope_chain()
{
    focus_revision().track();
    if (const WindowRecord* focused = focused_live())
        return { scope_of(*focused) };
    if (std::optional<RNode> initial = state().initial) {
        if (const WindowRecord* record = record_of(*initial))
            return { record->scope };
    }
    return {};
}

Signal<std::uint64_t> focus_revision()
{
    auto& slot = state().focus_revision;
    if (!slot)
        slot = Signal<std::uint64_t>::new_in(Scope::root(), 0);
    return *slot;
}

void set_launch_options(WindowOptions options) { state().launch_options = std::move(options); }

std::optional<WindowOptions> launch_options() { return state().launch_options; }

std::uint64_t new_window_action_id() { return state().new_window_action; }

bool native_window_tabs()
{
    return tree::with_tree([](tree::TreeOps& t) { return t.native_window_tabs(); });
}

void group_windows(const std::vector<WindowHandle>& windows)
{
    std::vector<RNode> roots;
    for (const WindowHandle& window : windows)
        roots.push_back(window.root());
    tree::with_tree([&](tree::TreeOps& t) { t.group_windows(roots); });
}

std::vector<zub_spec::Monitor> monitors()
{
    auto [displays, root_frame] = tree::with_tree([](tree::TreeOps& t) {
        return std::pair { t.monitors(), t.node_frame(t.root_node()) };
    });
    if (!displays.empty())
        return displays;
    Rect frame { 0, 0, root_frame ? root_frame->width : 0, root_frame ? root_frame->height : 0 };
    return { zub_spec::Monitor { "0", "", frame, frame, 1.0, true } };
}

void reset_windows()
{
    auto* s = zub_core::detail::ThreadState<detail::State>::peek();
    if (!s)
        return;
    // Dropped outside the slot: a record's signals and callbacks may run code that looks here.
    std::vector<WindowRecord> dropped = std::move(s->windows);
    s->windows.clear();
    s->initial.reset();
    s->new_window.reset();
    s->new_window_action = 0;
    s->group_windows.clear();
    auto prefs = std::exchange(s->prefs, std::nullopt);
    auto about = std::exchange(s->about, std::nullopt);
    auto updates = std::exchange(s->updates, std::nullopt);
    toolbar::reset_toolbars();
    dropped.clear();
}

// ---- Handle methods of the registry

void WindowHandle::focus() const
{
    WindowRecord* record = record_of(m_root);
    if (!record || !record->is_native() || record->close_asked())
        return;
    for (WindowRecord& other : detail::state().windows)
        other.focused = other.root_node == m_root;
    detail::bump_revision();
    RNode root = m_root;
    tree::with_tree([root](tree::TreeOps& t) { t.focus_native_window(root); });
}

bool WindowHandle::is_open() const { return record_of(m_root) != nullptr; }

bool WindowHandle::is_native() const { return detail::is_native_record(m_root); }

std::optional<Rect> WindowHandle::frame() const
{
    if (!detail::is_native_record(m_root))
        return std::nullopt;
    RNode root = m_root;
    return tree::with_tree([root](tree::TreeOps& t) { return t.native_window_frame(root); });
}

Signal<WindowState> WindowHandle::state() const
{
    if (const WindowRecord* record = record_of(m_root); record && record->state)
        return *record->state;
    return Signal<WindowState>::create(WindowState::Normal);
}

void WindowHandle::set_state(WindowState value) const { state().set(value); }

Insets WindowHandle::safe_area() const { return ambient::window_safe_area(m_root); }

void WindowHandle::set_title(std::string_view title) const
{
    WindowRecord* record = record_of(m_root);
    if (!record)
        return;
    if (auto* pending = std::get_if<Tier::Pending>(&record->tier.value)) {
        pending->title = std::string(title);
        return;
    }
    RNode root = m_root;
    tree::with_tree([&](tree::TreeOps& t) { t.set_native_window_title(root, title); });
}

void WindowHandle::set_content_scope(Scope scope) const
{
    if (WindowRecord* record = record_of(m_root))
        record->content_scope = scope;
    detail::bump_revision();
}

std::vector<zub_spec::NodeId> WindowHandle::tab_order() const
{
    if (!record_of(m_root))
        return {};
    RNode root = m_root;
    auto roots = tree::with_tree([root](tree::TreeOps& t) { return t.window_tab_order(root); });
    std::vector<zub_spec::NodeId> ids;
    for (RNode r : roots)
        ids.push_back(r.id());
    return ids;
}

void WindowHandle::apply(const WindowSetting& setting) const { detail::apply_native(m_root, setting); }

void WindowHandle::set_frame(std::optional<Point> top_left, std::optional<WindowSize> content_size) const
{
    apply({ WindowSetting::PlaceFrame { top_left, content_size } });
}
void WindowHandle::set_limits(std::optional<WindowSize> min, std::optional<WindowSize> max) const
{
    apply({ WindowSetting::SizeLimits { min, max } });
}
void WindowHandle::set_level(bool floating) const { apply({ WindowSetting::Floating { floating } }); }
void WindowHandle::set_visible(bool visible) const { apply({ WindowSetting::Visible { visible } }); }
void WindowHandle::set_closable(bool closable) const { apply({ WindowSetting::Closable { closable } }); }
void WindowHandle::set_resizable(bool resizable) const { apply({ WindowSetting::Resizable { resizable } }); }
void WindowHandle::set_minimizable(bool on) const { apply({ WindowSetting::Minimizable { on } }); }
void WindowHandle::set_maximizable(bool on) const { apply({ WindowSetting::Maximizable { on } }); }
void WindowHandle::set_appearance(std::uint8_t mode) const { apply({ WindowSetting::AppearanceMode { mode } }); }
void WindowHandle::set_skip_taskbar(bool skip) const { apply({ WindowSetting::SkipTaskbar { skip } }); }
void WindowHandle::set_on_all_workspaces(bool on) const { apply({ WindowSetting::OnAllWorkspaces { on } }); }
void WindowHandle::set_content_protected(bool on) const { apply({ WindowSetting::ContentProtected { on } }); }
void WindowHandle::request_attention(std::uint8_t level) const
{
    apply({ WindowSetting::RequestAttention { level } });
}

void WindowHandle::on_focus(Callback callback) const
{
    if (!record_of(m_root))
        return;
    RNode root = m_root;
    tree::with_tree([&](tree::TreeOps& t) {
        t.on_event(root, [callback](const zub_spec::Event& event) {
            const auto* key = event.get_if<zub_spec::events::WindowKey>();
            if (key && key->key)
                callback();
        });
    });
}

} // namespace zub_core::windows

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(windows, Windows, {
    .reset_windows = windows::reset_windows,
    .focused_window = []() -> std::optional<tree::RNode> {
        if (auto window = windows::focused_window())
            return window->root();
        return std::nullopt;
    },
    .preferences_action_id = windows::preferences_action_id,
    .about_action_id = windows::about_action_id,
    .check_for_updates_action_id = windows::check_for_updates_action_id,
    .new_window_action_id = windows::new_window_action_id,
});
