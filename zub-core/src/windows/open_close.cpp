#include <algorithm>
#include <tuple>

#include <zub_base/log.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/frame/frame.hpp>
#include <zub_core/frames/frames.hpp>
#include <zub_core/layout/navigation.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/status/status.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_process/ffi_guard.hpp>
#include <zub_spec/props.hpp>
#include <zub_reactive/main_thread.hpp>

#include "tree/thread_state.hpp"
#include "windows/state.hpp"

namespace zub_core::windows {

using detail::bump_revision;
using detail::record_of;
using detail::state;
using detail::WindowRecord;
namespace ev = zub_spec::events;

namespace {

enum class CloseAction { AskNative, TearDown, Nothing };

void build_content(RNode root, Scope scope, ContentFn content)
{
    scope.enter([&] {
        toolbar::with_window(root, [&] {
            build::BuildCx cx(root);
            static_cast<void>(build::build(content(), cx));
        });
    });
}

void layout_now()
{
    tree::with_tree([](tree::TreeOps& t) {
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
}

// Saves a native window's frame under its name unless it is minimised or
// full screen; the size is the content's when the tree knows it.
void save_frame_of(RNode root, const std::string& name, const std::optional<Signal<WindowState>>& rail)
{
    WindowState shown = rail ? rail->get_untracked() : WindowState::Normal;
    if (shown == WindowState::Minimized || shown == WindowState::Fullscreen)
        return;
    auto [native, content] = tree::with_tree([root](tree::TreeOps& t) {
        return std::pair { t.native_window_frame(root), t.node_frame(root) };
    });
    if (!native)
        return;
    Rect size = content ? *content : *native;
    static_cast<void>(frames::save(
        { name, native->x, native->y, size.width, size.height, shown == WindowState::Maximized }));
}

bool on_screen(const frames::RememberedFrame& frame, const std::vector<zub_spec::Monitor>& displays)
{
    if (displays.empty())
        return true;
    for (const zub_spec::Monitor& display : displays) {
        const Rect& v = display.visible_frame;
        double across = std::min(frame.x + frame.width, v.x + v.width) - std::max(frame.x, v.x);
        double down = std::min(frame.y + frame.height, v.y + v.height) - std::max(frame.y, v.y);
        if (across >= 64 && down >= 32)
            return true;
    }
    return false;
}

void quit_after_last_primary(const WindowRecord& removed)
{
    if (removed.auxiliary || primary_window_count() > 0 || state().quitting)
        return;
    if (status::keep_running_policy() != status::KeepRunning::Never)
        return;
    std::vector<RNode> roots;
    for (const WindowRecord& record : state().windows)
        roots.push_back(record.root_node);
    for (RNode root : roots)
        teardown(root);
    lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::WillTerminate);
    tree::with_tree([](tree::TreeOps& t) { t.quit_app(); });
}

WindowHandle open_with(WindowOptions options, ContentFn content)
{
    // A window with the key is focused instead.
    if (options.key) {
        if (auto open = window_by_key(*options.key)) {
            revive_if_dismissing(open->root());
            open->focus();
            return *open;
        }
    }
    std::string title = options.title;
    Scope scope = Scope::root().create_child();
    WindowKind kind = options.auxiliary ? WindowKind::Auxiliary : WindowKind::Primary;
    tree::WindowRootReply reply = tree::with_tree([&](tree::TreeOps& t) {
        return t.open_window_root(options, kind != WindowKind::Primary);
    });
    if (auto* opened = std::get_if<tree::WindowRootReply::Opened>(&reply.value)) {
        RNode root = opened->root;
        register_window(root, options.key, kind, scope, Tier { Tier::Native {} });
        wire_window_events(root);
        if (options.frame_name)
            remember_frame(WindowHandle(root), *options.frame_name);
        build_content(root, scope, std::move(content));
        layout_now();
        if (options.fit_height) {
            auto bottom = tree::with_tree([root](tree::TreeOps& t) -> std::optional<double> {
                auto child = t.first_child(root);
                auto frame = child ? t.node_frame(*child) : std::nullopt;
                if (!frame)
                    return std::nullopt;
                return frame->y + frame->height;
            });
            if (bottom && *bottom > 0 && *bottom < options.height) {
                tree::with_tree([&](tree::TreeOps& t) { t.fit_window(root, options.width, *bottom); });
                layout_now();
            }
        }
        bump_revision();
        return WindowHandle(root);
    }
    if (auto* later = std::get_if<tree::WindowRootReply::NoWindow>(&reply.value)) {
        RNode root = later->root;
        register_window(root, options.key, kind, scope, Tier { Tier::Pending { std::move(title), std::move(content) } });
        wire_window_events(root);
        return WindowHandle(root);
    }
    // The backend could not make the window: nothing is registered.
    scope.dispose();
    ZUB_WARN("zub_core::windows", "the window \"{}\" could not be opened", title);
    return WindowHandle(RNode::null());
}

WindowOptions new_window_options()
{
    WindowOptions options;
    std::optional<WindowOptions> launch = launch_options();
    options.title = launch ? launch->title : std::string();
    if (launch) {
        options.min_size = launch->min_size;
        options.name = launch->name;
        options.version = launch->version;
    }
    auto frame = tree::with_tree([](tree::TreeOps& t) { return t.node_frame(t.root_node()); });
    options.width = frame ? frame->width : 800;
    options.height = frame ? frame->height : 600;
    return options;
}

} // namespace

WindowHandle open_window(WindowOptions options, ContentFn content) { return open_with(std::move(options), std::move(content)); }

std::optional<WindowHandle> open_new_window()
{
    std::optional<SharedContentFn> builder = state().new_window;
    if (!builder)
        return std::nullopt;
    return open_with(new_window_options(), ContentFn([builder = *builder] { return builder(); }));
}

void register_new_window(SharedContentFn builder)
{
    state().new_window = std::move(builder);
    // One action for the process: menus lowered before the builder came keep working.
    if (state().new_window_action == 0)
        state().new_window_action = menu::register_menu_action([] { static_cast<void>(open_new_window()); });
}

std::optional<WindowHandle> open_new_window_for_group(std::string_view group)
{
    for (const auto& [name, action] : state().tab_new) {
        if (name != group)
            continue;
        zub_reactive::on_main([group = std::string(group)] {
            for (const auto& [entry, again] : state().tab_new) {
                if (entry == group) {
                    Callback run = again;
                    run();
                    return;
                }
            }
        });
        return std::nullopt;
    }
    for (const auto& [name, builder] : state().group_windows) {
        if (name != group)
            continue;
        WindowOptions options = new_window_options();
        options.tabbing = zub_spec::WindowTabbing { zub_spec::WindowTabbing::Group { std::string(group) } };
        return open_with(std::move(options), ContentFn([builder = builder] { return builder(); }));
    }
    return open_new_window();
}

void register_tab_new(std::string group, Callback action)
{
    state().tab_new.emplace_back(group, std::move(action));
    Scope::current().on_cleanup([group] {
        std::erase_if(state().tab_new, [&](const auto& entry) { return entry.first == group; });
    });
}

bool finish_window_open(RNode root, void* native_content, double width, double height)
{
    WindowRecord* record = record_of(root);
    auto* pending = record ? std::get_if<Tier::Pending>(&record->tier.value) : nullptr;
    if (!pending)
        return false;
    std::optional<ContentFn> content = std::move(pending->content);
    std::string title = std::move(pending->title);
    record->tier.value = Tier::Native {};
    Scope scope = record->scope;
    bool adopted = tree::with_tree(
        [&](tree::TreeOps& t) { return t.adopt_window_root(root, native_content, width, height); });
    if (!adopted)
        return false;
    tree::with_tree([&](tree::TreeOps& t) { t.set_native_window_title(root, title); });
    ambient::set_window_size_class(root, zub_spec::SizeClass::for_content(width, height));
    if (content)
        build_content(root, scope, std::move(*content));
    layout_now();
    toolbar::recompose_windows();
    bump_revision();
    return true;
}

void adopt_initial_window(RNode root, Scope scope)
{
    register_window(root, std::nullopt, WindowKind::Primary, scope, Tier { Tier::Native {} });
    wire_window_events(root);
    state().initial = root;
    std::optional<WindowOptions> launch = launch_options();
    if (launch && launch->frame_name)
        remember_frame(WindowHandle(root), *launch->frame_name);
}

void wire_window_events(RNode root)
{
    tree::EventHandler handler([root](const zub_spec::Event& event) {
        if (const auto* resized = event.get_if<ev::WindowResized>()) {
            tree::with_tree([&](tree::TreeOps& t) { t.set_root_size(root, resized->width, resized->height); });
            ambient::set_window_size_class(root, ambient::resized_size_class(root, resized->width, resized->height));
        } else if (event.is<ev::WindowClosing>()) {
            zub_reactive::on_main([root] { teardown(root); });
        } else if (const auto* key = event.get_if<ev::WindowKey>()) {
            for (WindowRecord& record : state().windows) {
                if (key->key)
                    record.focused = record.root_node == root;
                else if (record.root_node == root)
                    record.focused = false;
            }
            bump_revision();
        } else if (const auto* changed = event.get_if<ev::WindowStateChanged>()) {
            WindowRecord* record = record_of(root);
            if (!record || !record->state)
                return;
            *record->native_state = changed->state;
            Signal<WindowState> rail = *record->state;
            if (rail.get_untracked() != changed->state)
                rail.set(changed->state);
        }
    });
    tree::with_tree([&](tree::TreeOps& t) { t.on_event(root, std::move(handler)); });
}

// ---- Covers

namespace {

void patch_cover(RNode node, zub_spec::props::CoverPatch patch)
{
    tree::with_tree([&](tree::TreeOps& t) { t.patch(node, std::move(patch), false); });
}

void present_cover(RNode node) { patch_cover(node, { zub_spec::props::CoverPatch::Present {} }); }

// Sets the cover's dismissing flag and sends one dismiss patch; a cover
// already on its way out is left alone.
void dismiss_cover(const Tier::Cover& cover)
{
    if (*cover.dismissing)
        return;
    *cover.dismissing = true;
    patch_cover(cover.node, { zub_spec::props::CoverPatch::Dismiss {} });
}

bool presents_as_sheet(WindowKind kind, RNode primary)
{
    if (kind == WindowKind::Primary)
        return false;
    std::optional<zub_spec::SizeClass> size = ambient::window_size_class_untracked(primary);
    if (!size || size->width == zub_spec::WidthClass::Compact)
        return false;
    return tree::capability(zub_spec::Cap::CoverSheet) == zub_spec::Support::Native;
}

void wire_cover_events(const Tier::Cover& cover)
{
    RNode node = cover.node;
    std::shared_ptr<bool> dismissing = cover.dismissing;
    auto last_size = cover.last_size;
    tree::EventHandler handler([node, dismissing, last_size](const zub_spec::Event& event) {
        if (const auto* resized = event.get_if<ev::Resized>()) {
            zub_geometry::Size size { resized->width, resized->height };
            if (*last_size == size)
                return;
            *last_size = size;
            tree::with_tree([&](tree::TreeOps& t) {
                t.set_root_size(node, size.width, size.height);
                t.mark_layout_dirty();
                t.layout_if_needed();
            });
        } else if (event.is<ev::Back>()) {
            if (*dismissing)
                return;
            *dismissing = true;
            patch_cover(node, { zub_spec::props::CoverPatch::Dismiss {} });
        } else if (event.is<ev::CoverDismissed>()) {
            if (*dismissing)
                zub_reactive::on_main([node] { teardown(node); });
        }
    });
    tree::with_tree([&](tree::TreeOps& t) { t.on_event(node, std::move(handler)); });
}

} // namespace

WindowHandle open_as_cover(std::optional<std::string> key, WindowKind kind, Scope scope, ContentFn content)
{
    // A cover over the primary window, shown as a sheet where its kind asks for one.
    Tier::Cover cover;
    RNode primary = ambient::primary_root();
    cover.sheet = presents_as_sheet(kind, primary);
    // Its native node, made under the primary window.
    build::BuildCx cx(primary);
    cover.node = cx.native("zub.cover", zub_spec::props::CoverProps { cover.sheet, false, false },
                           std::make_shared<layout::CoverLayout>(cover.last_size), layout::Flex {}, false);
    RNode node = cover.node;
    auto frame = tree::with_tree([primary](tree::TreeOps& t) { return t.node_frame(primary); });
    tree::with_tree([&](tree::TreeOps& t) {
        t.add_extra_layout_root(node, frame ? frame->width : 0, frame ? frame->height : 0);
    });
    // Registered, wired to its events, filled, presented and laid out.
    register_window(node, std::move(key), kind, scope, Tier { cover });
    wire_cover_events(cover);
    build_content(node, scope, std::move(content));
    present_cover(node);
    tree::with_tree([node](tree::TreeOps& t) {
        t.mark_needs_measure(node);
        t.mark_layout_dirty();
        t.layout_if_needed();
    });
    // Readers of the window list see the new one.
    bump_revision();
    return WindowHandle(node);
}

void revive_if_dismissing(RNode root)
{
    WindowRecord* record = record_of(root);
    auto* cover = record ? std::get_if<Tier::Cover>(&record->tier.value) : nullptr;
    if (!cover || !*cover->dismissing)
        return;
    *cover->dismissing = false;
    present_cover(cover->node);
}

bool native_close_requested(std::uint64_t node_id)
{
    // The neutral answer after a contained panic lets the window close: a
    // window the user cannot close is worse than a close that skipped its interceptor.
    return zub_process::ffi_guard::contain(true, [node_id] {
        RNode root = RNode::from_id(zub_spec::NodeId { node_id });
        WindowRecord* record = record_of(root);
        if (!record || !record->close_handler)
            return true;
        zub_reactive::on_main([root] {
            WindowRecord* again = record_of(root);
            if (!again || !again->close_handler)
                return;
            Callback handler = *again->close_handler;
            handler();
        });
        return false;
    });
}

void WindowHandle::close() const
{
    CloseAction action = CloseAction::Nothing;
    WindowRecord* record = record_of(m_root);
    if (record) {
        if (auto* native = std::get_if<Tier::Native>(&record->tier.value)) {
            action = native->close_asked ? CloseAction::Nothing : CloseAction::AskNative;
            native->close_asked = true;
        } else if (const auto* cover = std::get_if<Tier::Cover>(&record->tier.value)) {
            // The backend animates the cover away and reports when it is gone.
            Tier::Cover dismissed = *cover;
            dismiss_cover(dismissed);
        } else {
            action = CloseAction::TearDown;
        }
    }
    bump_revision();
    RNode root = m_root;
    if (action == CloseAction::AskNative)
        tree::with_tree([root](tree::TreeOps& t) { t.close_native_window(root); });
    else if (action == CloseAction::TearDown)
        teardown(root);
}

void WindowHandle::on_close(Callback callback) const
{
    if (WindowRecord* record = record_of(m_root))
        record->on_close->push_back(std::move(callback));
}

void WindowHandle::on_close_request(Callback callback) const
{
    if (WindowRecord* record = record_of(m_root))
        record->close_handler = std::move(callback);
}

void teardown(RNode root)
{
    // Only a registered window is torn down.
    auto& windows = state().windows;
    auto it = std::find_if(windows.begin(), windows.end(), [root](const WindowRecord& r) { return r.root_node == root; });
    if (it == windows.end())
        return;
    WindowRecord record = std::move(*it);
    windows.erase(it);
    // Readers of the window list see it go.
    bump_revision();
    // A native window's frame is saved under its name.
    if (record.is_native() && record.frame_name)
        save_frame_of(root, *record.frame_name, record.state);
    // The services that keep per-window state forget it; its scope goes.
    frame::forget_window(root);
    toolbar::forget_window(root);
    record.scope.dispose();
    ambient::forget_window(root);
    // A cover takes its node away and leaves the primary window alone.
    bool cover = std::holds_alternative<Tier::Cover>(record.tier.value);
    tree::with_tree([root, cover](tree::TreeOps& t) {
        if (cover) {
            t.drop_extra_layout_root(root);
            t.remove_subtree(root);
            return;
        }
        while (std::optional<RNode> child = t.first_child(root)) {
            t.remove_subtree(*child);
            if (t.first_child(root) == child)
                break;
        }
        t.remove_window_root(root);
    });
    // The rest is laid out without it, and its close callbacks run.
    layout_now();
    std::vector<Callback> callbacks = *record.on_close;
    for (const Callback& callback : callbacks)
        callback();
    // Closing the last primary window may quit the application.
    quit_after_last_primary(record);
    // The record goes last, with its signals and callbacks.
}

void quit()
{
    std::vector<RNode> roots;
    for (const WindowRecord& record : state().windows)
        roots.push_back(record.root_node);
    for (RNode root : roots) {
        state().quitting = true;
        teardown(root);
        state().quitting = false;
    }
    lifecycle::dispatch_lifecycle(zub_spec::Lifecycle::WillTerminate);
    tree::with_tree([](tree::TreeOps& t) { t.quit_app(); });
}

std::uint64_t quit_action_id()
{
    // Registered again after the menus were reset with the tree.
    thread_local std::uint64_t id = 0;
    if (id == 0 || !menu::has_action(id))
        id = menu::register_menu_action([] { quit(); });
    return id;
}

// ---- Remembered frames

void remember_frame(WindowHandle window, std::string_view name)
{
    RNode root = window.root();
    if (WindowRecord* record = record_of(root))
        record->frame_name = std::string(name);
    std::optional<frames::RememberedFrame> frame = frames::load(name);
    if (!frame)
        return;
    bool placed = on_screen(*frame, monitors());
    if (detail::is_native_record(root)) {
        std::optional<Point> origin;
        if (placed)
            origin = Point { frame->x, frame->y };
        window.set_frame(origin, WindowSize { frame->width, frame->height });
    }
    if (frame->maximized)
        window.set_state(WindowState::Maximized);
}

void save_remembered_frames()
{
    auto* s = zub_core::detail::ThreadState<detail::State>::peek();
    if (!s)
        return;
    std::vector<std::tuple<RNode, std::string, std::optional<Signal<WindowState>>>> named;
    for (const WindowRecord& record : s->windows) {
        if (record.is_native() && record.frame_name)
            named.emplace_back(record.root_node, *record.frame_name, record.state);
    }
    if (named.empty() || !tree::has_tree())
        return;
    for (const auto& [root, name, rail] : named)
        save_frame_of(root, name, rail);
}

std::optional<Rect> remembered_frame(WindowHandle window)
{
    RNode root = window.root();
    return tree::with_tree([root](tree::TreeOps& t) { return t.native_window_frame(root); });
}

} // namespace zub_core::windows
