#include "tree/seams.hpp"

#include <zub_core/conformance/conformance.hpp>
#include <zub_core/lifecycle/lifecycle.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/list/list.hpp>
#include <zub_core/nav/back.hpp>
#include <zub_core/nav/controller.hpp>
#include <zub_core/nav/navigate.hpp>
#include <zub_core/nav/requests.hpp>
#include <zub_core/status/status.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/toolbar/page_context.hpp>
#include <zub_core/image/image.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/toolbar/toolbar.hpp>
#include <zub_core/urls/urls.hpp>
#include <zub_core/windows/windows.hpp>

#include "system/motion.hpp"


namespace zub_core::tree::seams {

void clear_controllers() { nav::clear_controllers(); }
void system_back() { nav::system_back(); }
void sync_system_back() { nav::sync_system_back(); }
void maybe_notify_route_change() { nav::maybe_notify_route_change(); }

std::uint64_t register_menu_action(MenuAction action) { return menu::register_menu_action(std::move(action)); }
void forget_action(std::uint64_t id) { menu::forget_action(id); }
std::optional<MenuAction> menu_action(std::uint64_t id) { return menu::menu_action(id); }
void reset_menus() { menu::reset_menus(); }
std::uint64_t resolve_slot(std::uint64_t id) { return toolbar::resolve_slot(id); }
void dispatch_toolbar_value(RNode, const zub_spec::events::ToolbarChanged& value)
{
    toolbar::dispatch_toolbar_value(value.action, value.value);
}
void reset_status() { status::reset_status(); }
std::optional<RNode> window_being_built() { return toolbar::detail::building(); }

void resolve_presentation(std::uint64_t id, zub_spec::PresentResult result)
{
    present::resolve_presentation(id, std::move(result));
}
void resolve_image_decode(std::uint64_t request, zub_spec::DecodeResult result)
{
    image::resolve_image_decode(request, std::move(result));
}
void resolve_bitmap_render(std::uint64_t request, zub_spec::BitmapResult result)
{
    image::resolve_bitmap_render(request, std::move(result));
}
void deliver_image_encode(std::uint64_t request, zub_spec::EncodeResult result)
{
    image::resolve_image_encode(request, std::move(result));
}
void deliver_pdf_render(std::uint64_t request, zub_spec::PdfResult result)
{
    image::resolve_pdf_render(request, std::move(result));
}
void flush_deferred_releases() { image::flush_deferred_releases(); }
void reset_images() { image::reset(); }
void compute_canvas_exports() { (void)image::canvas_exports(); }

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

bool intercept_open_url(std::string_view url) { return conformance::intercept_open_url(url); }
void note_announcement(std::string_view text) { conformance::note_announcement(text); }

std::uint64_t preferences_action_id() { return windows::preferences_action_id(); }
std::uint64_t about_action_id() { return windows::about_action_id(); }
std::uint64_t check_for_updates_action_id() { return windows::check_for_updates_action_id(); }
std::uint64_t new_window_action_id() { return windows::new_window_action_id(); }
void request_open_url(std::string_view url) { urls::request_open_url(url); }
void apply_route_request(std::string_view route) { nav::apply_route_request(route); }

} // namespace zub_core::tree::seams
