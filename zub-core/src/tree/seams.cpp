#include "tree/seams.hpp"

#include <zub_core/list/list.hpp>
#include <zub_core/testing/switches.hpp>


namespace zub_core::tree::seams {

// FIXME: navigation, menus, toolbars and status items arrive with their
// service; until then there are no controllers, routes, back handlers,
// registered actions or toolbar slots.
void clear_controllers() {}
void system_back() {}
void sync_system_back() {}
void maybe_notify_route_change() {}
std::uint64_t register_menu_action(MenuAction) { return 0; }
void forget_action(std::uint64_t) {}
std::optional<MenuAction> menu_action(std::uint64_t) { return std::nullopt; }
void reset_menus() {}
std::uint64_t resolve_slot(std::uint64_t id) { return id; }
void dispatch_toolbar_value(RNode, const zub_spec::events::ToolbarChanged&) {}
void reset_status() {}
std::optional<RNode> window_being_built() { return std::nullopt; }

// FIXME: presentations, image requests, lifecycle handlers and the window
// registry arrive with the application services; nothing waits for a result yet.
void resolve_presentation(std::uint64_t, zub_spec::PresentResult) {}
void resolve_image_decode(std::uint64_t, zub_spec::DecodeResult) {}
void resolve_bitmap_render(std::uint64_t, zub_spec::BitmapResult) {}
void deliver_image_encode(std::uint64_t, zub_spec::EncodeResult) {}
void deliver_pdf_render(std::uint64_t, zub_spec::PdfResult) {}
void flush_deferred_releases() {}
void reset_images() {}
void compute_canvas_exports() {}
void dispatch_lifecycle(zub_spec::Lifecycle) {}
void reset_lifecycle_handlers() {}
void reset_windows() {}
std::optional<RNode> focused_window() { return std::nullopt; }

// FIXME: the system signals arrive with their module; until then the
// direction is left to right and only the test switches reduce motion.
void note_appearance_changed() {}
void init_palette() {}
namespace {
thread_local bool t_rtl = false;
thread_local bool t_reduce_motion = false;
} // namespace
bool reduce_motion_now() { return testing::fast_animations() || t_reduce_motion; }
bool is_rtl() { return t_rtl; }
void set_rtl(bool rtl) { t_rtl = rtl; }
void set_reduce_motion(bool reduce) { t_reduce_motion = reduce; }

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
