#pragma once

// What the tree and the pump ask of the services that stand on them
// (navigation, menus and toolbars; presentations, images, lifecycle and
// windows; the window ambient and system signals; the list driver;
// automation), and what those services ask of each other through the tree.
// The tree includes none of them: each service hands its handlers to
// `install` from its own file when the program starts, and every entry point
// below answers neutrally while its handler is not installed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/anim.hpp>
#include <zub_spec/event.hpp>

namespace zub_core::layout {
class Layout;
using LayoutRef = std::shared_ptr<const Layout>;
} // namespace zub_core::layout

namespace zub_core::tree::seams {

using MenuAction = zub_base::SharedFunction<void()>;

// ---- The handler groups, one a service; an empty member answers neutrally.

struct Navigation {
    void (*clear_controllers)() = nullptr;
    void (*system_back)() = nullptr;
    void (*sync_system_back)() = nullptr;
    void (*maybe_notify_route_change)() = nullptr;
    void (*apply_route_request)(std::string_view route) = nullptr;
};

struct Menus {
    std::uint64_t (*register_menu_action)(MenuAction action) = nullptr;
    void (*forget_action)(std::uint64_t id) = nullptr;
    std::optional<MenuAction> (*menu_action)(std::uint64_t id) = nullptr;
    void (*reset_menus)() = nullptr;
};

struct Toolbars {
    std::uint64_t (*resolve_slot)(std::uint64_t id) = nullptr;
    void (*dispatch_toolbar_value)(RNode root, const zub_spec::events::ToolbarChanged& value) = nullptr;
    std::optional<RNode> (*window_being_built)() = nullptr;
};

struct Status {
    void (*reset_status)() = nullptr;
};

struct Presentations {
    void (*resolve_presentation)(std::uint64_t presentation, zub_spec::PresentResult result) = nullptr;
};

struct Images {
    void (*resolve_image_decode)(std::uint64_t request, zub_spec::DecodeResult result) = nullptr;
    void (*resolve_bitmap_render)(std::uint64_t request, zub_spec::BitmapResult result) = nullptr;
    void (*deliver_image_encode)(std::uint64_t request, zub_spec::EncodeResult result) = nullptr;
    void (*deliver_pdf_render)(std::uint64_t request, zub_spec::PdfResult result) = nullptr;
    void (*flush_deferred_releases)() = nullptr;
    void (*reset_images)() = nullptr;
    void (*compute_canvas_exports)() = nullptr;
};

struct Lifecycle {
    void (*dispatch_lifecycle)(zub_spec::Lifecycle phase) = nullptr;
    void (*reset_lifecycle_handlers)() = nullptr;
};

struct Windows {
    void (*reset_windows)() = nullptr;
    std::optional<RNode> (*focused_window)() = nullptr;
    std::uint64_t (*preferences_action_id)() = nullptr;
    std::uint64_t (*about_action_id)() = nullptr;
    std::uint64_t (*check_for_updates_action_id)() = nullptr;
    std::uint64_t (*new_window_action_id)() = nullptr;
};

struct System {
    void (*note_appearance_changed)() = nullptr;
    void (*init_palette)() = nullptr;
    bool (*reduce_motion_now)() = nullptr;
    bool (*is_rtl)() = nullptr;
    void (*set_rtl)(bool rtl) = nullptr;
    void (*set_reduce_motion)(bool reduce) = nullptr;
};

struct Ambient {
    // Run each time a tree is installed, after it is in place.
    void (*tree_installed)() = nullptr;
    void (*reset_ambient)() = nullptr;
};

struct Lists {
    bool (*translate_native_event)(zub_spec::NodeId& node, zub_spec::Event& event) = nullptr;
    void (*forget_scripted_reorder)(RNode node) = nullptr;
};

struct Automation {
    bool (*intercept_open_url)(std::string_view url) = nullptr;
    void (*note_announcement)(std::string_view text) = nullptr;
};

struct Urls {
    void (*request_open_url)(std::string_view url) = nullptr;
};

struct Animation {
    std::optional<zub_spec::AnimSpec> (*current_anim)() = nullptr;
};

struct Identifiers {
    std::string_view (*family_of)(std::string_view id) = nullptr;
};

struct Layouts {
    // The layout of a node made without one: it places its children where its parent does.
    layout::LayoutRef (*pass_through)() = nullptr;
};

// Replaces the group's handlers. Called once a service, before main runs, through ZUB_TREE_HANDLERS.
void install(const Navigation& handlers);
void install(const Menus& handlers);
void install(const Toolbars& handlers);
void install(const Status& handlers);
void install(const Presentations& handlers);
void install(const Images& handlers);
void install(const Lifecycle& handlers);
void install(const Windows& handlers);
void install(const System& handlers);
void install(const Ambient& handlers);
void install(const Lists& handlers);
void install(const Automation& handlers);
void install(const Urls& handlers);
void install(const Animation& handlers);
void install(const Identifiers& handlers);
void install(const Layouts& handlers);

// ---- Navigation, menus and toolbars
void clear_controllers();
void system_back();
void sync_system_back();
void maybe_notify_route_change();
// A new non-zero identifier for the action; 0 while no menu service is wired.
std::uint64_t register_menu_action(MenuAction action);
void forget_action(std::uint64_t id);
std::optional<MenuAction> menu_action(std::uint64_t id);
void reset_menus();
// The action bound to a toolbar slot when the identifier stands for one, else the identifier.
std::uint64_t resolve_slot(std::uint64_t id);
void dispatch_toolbar_value(RNode root, const zub_spec::events::ToolbarChanged& value);
void reset_status();
// The root of the window whose content is being built now, if one is set.
std::optional<RNode> window_being_built();

// ---- Presentations, images, lifecycle, windows
void resolve_presentation(std::uint64_t presentation, zub_spec::PresentResult result);
void resolve_image_decode(std::uint64_t request, zub_spec::DecodeResult result);
void resolve_bitmap_render(std::uint64_t request, zub_spec::BitmapResult result);
// Completes a pending encode or PDF render; a result nobody waits for is dropped.
void deliver_image_encode(std::uint64_t request, zub_spec::EncodeResult result);
void deliver_pdf_render(std::uint64_t request, zub_spec::PdfResult result);
void flush_deferred_releases();
void reset_images();
void compute_canvas_exports();
void dispatch_lifecycle(zub_spec::Lifecycle phase);
void reset_lifecycle_handlers();
void reset_windows();
// The root of the focused window, if any.
std::optional<RNode> focused_window();

// ---- Window ambient and system signals
void tree_installed();
void reset_ambient();
void note_appearance_changed();
void init_palette();
bool reduce_motion_now();
bool is_rtl();
// Set the direction and the platform's reduce-motion report directly (tests).
void set_rtl(bool rtl);
void set_reduce_motion(bool reduce);

// ---- Native lists, automation, animation, identifiers, layouts
// True when the list driver consumed the event; it may rewrite it in place.
bool translate_native_event(zub_spec::NodeId& node, zub_spec::Event& event);
// Drops the scripted reorder hook of a node being removed.
void forget_scripted_reorder(RNode node);
bool intercept_open_url(std::string_view url);
// Records an announcement for the automation layer before it is spoken.
void note_announcement(std::string_view text);
// The thread's current animation, if one is current.
std::optional<zub_spec::AnimSpec> current_anim();
// The family part of an element identifier; the whole text while none is wired.
std::string_view family_of(std::string_view id);
layout::LayoutRef pass_through();

// ---- Window service commands, opened addresses, route requests
// The action ids of the standard Preferences, About, Check for Updates and
// New Window commands; 0 while none is registered.
std::uint64_t preferences_action_id();
std::uint64_t about_action_id();
std::uint64_t check_for_updates_action_id();
std::uint64_t new_window_action_id();
// Queues the address for the application's open-address handlers.
void request_open_url(std::string_view url);
// Navigates to the encoded route unless it is the current one.
void apply_route_request(std::string_view route);

} // namespace zub_core::tree::seams

// Installs a service's handlers before main runs, written once at file scope in
// the service's own file: ZUB_TREE_HANDLERS(menus, Menus, { .reset_menus = ... });
// zub-core's link options name the flag it defines, so that the handlers are
// linked wherever the tree is, although nothing calls into that file.
#define ZUB_TREE_HANDLERS(service, group, ...)                                         \
    namespace {                                                                         \
    bool install_##service##_tree_handlers()                                            \
    {                                                                                   \
        using namespace ::zub_core;                                                     \
        ::zub_core::tree::seams::install(::zub_core::tree::seams::group __VA_ARGS__);  \
        return true;                                                                    \
    }                                                                                   \
    }                                                                                   \
    extern "C" const bool zub_core_wired_##service = install_##service##_tree_handlers()
