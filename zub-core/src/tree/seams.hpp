#pragma once

// Entry points of services that the tree and the pump call but that other
// modules own (navigation, menus and toolbars; presentations, images,
// lifecycle and windows; the window ambient and system signals; the list
// driver; automation). Each answers neutrally until its owner wires it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/event.hpp>

namespace zub_core::tree::seams {

using MenuAction = zub_base::SharedFunction<void()>;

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
void note_appearance_changed();
void init_palette();
bool reduce_motion_now();
bool is_rtl();
// Set the direction and the platform's reduce-motion report directly (tests).
void set_rtl(bool rtl);
void set_reduce_motion(bool reduce);

// ---- Native lists and automation
// True when the list driver consumed the event; it may rewrite it in place.
bool translate_native_event(zub_spec::NodeId& node, zub_spec::Event& event);
bool intercept_open_url(std::string_view url);
// Records an announcement for the automation layer before it is spoken.
void note_announcement(std::string_view text);

} // namespace zub_core::tree::seams
