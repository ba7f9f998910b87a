#include "tree/seams.hpp"

#include <utility>

namespace zub_core::tree::seams {

namespace {

// The handlers of every service, filled before main runs and only read after.
struct Installed {
    Navigation navigation;
    Menus menus;
    Toolbars toolbars;
    Status status;
    Presentations presentations;
    Images images;
    Lifecycle lifecycle;
    Windows windows;
    System system;
    Ambient ambient;
    Lists lists;
    Automation automation;
    Urls urls;
    Animation animation;
    Identifiers identifiers;
    Layouts layouts;
};

constinit Installed g_installed {};

// Calls the handler when it is installed, else answers `neutral`.
template <class R, class... P, class... A>
R call_or(R (*handler)(P...), R neutral, A&&... args)
{
    return handler ? handler(std::forward<A>(args)...) : std::move(neutral);
}

template <class... P, class... A>
void call_if(void (*handler)(P...), A&&... args)
{
    if (handler)
        handler(std::forward<A>(args)...);
}

} // namespace

void install(const Navigation& handlers) { g_installed.navigation = handlers; }
void install(const Menus& handlers) { g_installed.menus = handlers; }
void install(const Toolbars& handlers) { g_installed.toolbars = handlers; }
void install(const Status& handlers) { g_installed.status = handlers; }
void install(const Presentations& handlers) { g_installed.presentations = handlers; }
void install(const Images& handlers) { g_installed.images = handlers; }
void install(const Lifecycle& handlers) { g_installed.lifecycle = handlers; }
void install(const Windows& handlers) { g_installed.windows = handlers; }
void install(const System& handlers) { g_installed.system = handlers; }
void install(const Ambient& handlers) { g_installed.ambient = handlers; }
void install(const Lists& handlers) { g_installed.lists = handlers; }
void install(const Automation& handlers) { g_installed.automation = handlers; }
void install(const Urls& handlers) { g_installed.urls = handlers; }
void install(const Animation& handlers) { g_installed.animation = handlers; }
void install(const Identifiers& handlers) { g_installed.identifiers = handlers; }
void install(const Layouts& handlers) { g_installed.layouts = handlers; }

void clear_controllers() { call_if(g_installed.navigation.clear_controllers); }
void system_back() { call_if(g_installed.navigation.system_back); }
void sync_system_back() { call_if(g_installed.navigation.sync_system_back); }
void maybe_notify_route_change() { call_if(g_installed.navigation.maybe_notify_route_change); }
void apply_route_request(std::string_view route) { call_if(g_installed.navigation.apply_route_request, route); }

std::uint64_t register_menu_action(MenuAction action)
{
    return call_or(g_installed.menus.register_menu_action, std::uint64_t { 0 }, std::move(action));
}
void forget_action(std::uint64_t id) { call_if(g_installed.menus.forget_action, id); }
std::optional<MenuAction> menu_action(std::uint64_t id)
{
    return call_or(g_installed.menus.menu_action, std::optional<MenuAction> {}, id);
}
void reset_menus() { call_if(g_installed.menus.reset_menus); }

std::uint64_t resolve_slot(std::uint64_t id) { return call_or(g_installed.toolbars.resolve_slot, id, id); }
void dispatch_toolbar_value(RNode root, const zub_spec::events::ToolbarChanged& value)
{
    call_if(g_installed.toolbars.dispatch_toolbar_value, root, value);
}
std::optional<RNode> window_being_built()
{
    return call_or(g_installed.toolbars.window_being_built, std::optional<RNode> {});
}
void reset_status() { call_if(g_installed.status.reset_status); }

void resolve_presentation(std::uint64_t id, zub_spec::PresentResult result)
{
    call_if(g_installed.presentations.resolve_presentation, id, std::move(result));
}
void resolve_image_decode(std::uint64_t request, zub_spec::DecodeResult result)
{
    call_if(g_installed.images.resolve_image_decode, request, std::move(result));
}
void resolve_bitmap_render(std::uint64_t request, zub_spec::BitmapResult result)
{
    call_if(g_installed.images.resolve_bitmap_render, request, std::move(result));
}
void deliver_image_encode(std::uint64_t request, zub_spec::EncodeResult result)
{
    call_if(g_installed.images.deliver_image_encode, request, std::move(result));
}
void deliver_pdf_render(std::uint64_t request, zub_spec::PdfResult result)
{
    call_if(g_installed.images.deliver_pdf_render, request, std::move(result));
}
void flush_deferred_releases() { call_if(g_installed.images.flush_deferred_releases); }
void reset_images() { call_if(g_installed.images.reset_images); }
void compute_canvas_exports() { call_if(g_installed.images.compute_canvas_exports); }

void dispatch_lifecycle(zub_spec::Lifecycle phase) { call_if(g_installed.lifecycle.dispatch_lifecycle, phase); }
void reset_lifecycle_handlers() { call_if(g_installed.lifecycle.reset_lifecycle_handlers); }

void reset_windows() { call_if(g_installed.windows.reset_windows); }
std::optional<RNode> focused_window()
{
    return call_or(g_installed.windows.focused_window, std::optional<RNode> {});
}
std::uint64_t preferences_action_id() { return call_or(g_installed.windows.preferences_action_id, std::uint64_t { 0 }); }
std::uint64_t about_action_id() { return call_or(g_installed.windows.about_action_id, std::uint64_t { 0 }); }
std::uint64_t check_for_updates_action_id()
{
    return call_or(g_installed.windows.check_for_updates_action_id, std::uint64_t { 0 });
}
std::uint64_t new_window_action_id() { return call_or(g_installed.windows.new_window_action_id, std::uint64_t { 0 }); }

void tree_installed() { call_if(g_installed.ambient.tree_installed); }
void reset_ambient() { call_if(g_installed.ambient.reset_ambient); }
void note_appearance_changed() { call_if(g_installed.system.note_appearance_changed); }
void init_palette() { call_if(g_installed.system.init_palette); }
bool reduce_motion_now() { return call_or(g_installed.system.reduce_motion_now, false); }
bool is_rtl() { return call_or(g_installed.system.is_rtl, false); }
void set_rtl(bool rtl) { call_if(g_installed.system.set_rtl, rtl); }
void set_reduce_motion(bool reduce) { call_if(g_installed.system.set_reduce_motion, reduce); }

bool translate_native_event(zub_spec::NodeId& node, zub_spec::Event& event)
{
    return call_or(g_installed.lists.translate_native_event, false, node, event);
}
void forget_scripted_reorder(RNode node) { call_if(g_installed.lists.forget_scripted_reorder, node); }
bool intercept_open_url(std::string_view url) { return call_or(g_installed.automation.intercept_open_url, false, url); }
void note_announcement(std::string_view text) { call_if(g_installed.automation.note_announcement, text); }
void request_open_url(std::string_view url) { call_if(g_installed.urls.request_open_url, url); }
std::optional<zub_spec::AnimSpec> current_anim()
{
    return call_or(g_installed.animation.current_anim, std::optional<zub_spec::AnimSpec> {});
}
std::string_view family_of(std::string_view id) { return call_or(g_installed.identifiers.family_of, id, id); }
layout::LayoutRef pass_through() { return call_or(g_installed.layouts.pass_through, layout::LayoutRef {}); }

} // namespace zub_core::tree::seams
