#include "tree/seams.hpp"

#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/list/list.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/windows/windows.hpp>

#include "system/motion.hpp"
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/toolbar/page_context.hpp>


namespace zub_core::tree::seams {

void clear_controllers() { nav::clear_controllers(); }
void system_back() { nav::system_back(); }
void sync_system_back() { nav::sync_system_back(); }
void maybe_notify_route_change() { nav::maybe_notify_route_change(); }

// FIXME: menus, toolbars and status items arrive with their service; until
// then there are no registered actions or toolbar slots.
std::uint64_t register_menu_action(MenuAction) { return 0; }
void forget_action(std::uint64_t) {}
std::optional<MenuAction> menu_action(std::uint64_t) { return std::nullopt; }
void reset_menus() {}
std::uint64_t resolve_slot(std::uint64_t id) { return id; }
void dispatch_toolbar_value(RNode, const zub_spec::events::ToolbarChanged&) {}
void reset_status() {}
std::optional<RNode> window_being_built() { return toolbar::detail::building(); }

// FIXME: presentations and image requests arrive with their services;
// nothing waits for a result yet.
void resolve_presentation(std::uint64_t, zub_spec::PresentResult) {}
void resolve_image_decode(std::uint64_t, zub_spec::DecodeResult) {}
void resolve_bitmap_render(std::uint64_t, zub_spec::BitmapResult) {}
void deliver_image_encode(std::uint64_t, zub_spec::EncodeResult) {}
void deliver_pdf_render(std::uint64_t, zub_spec::PdfResult) {}
void flush_deferred_releases() {}
void reset_images() {}
void compute_canvas_exports() {}
void dispatch_lifecycle(zub_spec::Lifecycle phase) { lifecycle::dispatch_lifecycle(phase); }
void reset_lifecycle_handlers() { lifecycle::reset_handlers(); }
void reset_windows() { windows::reset_windows(); }
std::optional<RNode> focused_window()
{
    if (auto window = windows::focused_window())
        return window->root();
    return std::nullopt;
}

void note_appearance_changed() { zub_core::note_appearance_changed(); }
void init_palette() { zub_core::init_palette(); }
bool reduce_motion_now() { return zub_core::reduce_motion_now(); }
bool is_rtl() { return zub_core::is_rtl(); }
void set_rtl(bool rtl) { set_layout_direction(rtl ? LayoutDirection::RightToLeft : LayoutDirection::LeftToRight); }
void set_reduce_motion(bool reduce) { zub_core::detail::store_reduce_motion(reduce); }

bool translate_native_event(zub_spec::NodeId& node, zub_spec::Event& event)
{
    std::optional<zub_spec::Event> translated = list::translate_native_event(node, std::move(event));
    if (!translated)
        return true;
    event = std::move(*translated);
    return false;
}

// FIXME: the automation layer arrives later.
bool intercept_open_url(std::string_view) { return false; }
void note_announcement(std::string_view) {}

} // namespace zub_core::tree::seams
