// Toolkit operations whose native forms this backend does not build yet:
// each answers the way a platform without the feature would.

#include "lists/lists.hpp"
#include "nav.hpp"
#include "state.hpp"

#include <zub_spec/transfer.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {
void later(zub_spec::Event event)
{
    auto boxed = std::make_shared<zub_spec::Event>(std::move(event));
    add_idle([boxed] { emit(zub_spec::NodeId::none(), *boxed); });
}
} // namespace

zub_spec::Support Gtk::capability(zub_spec::Cap cap)
{
    return capability_answer(cap);
}

void Gtk::announce(std::string_view text, bool)
{
    // Recorded only: GTK 4.8 cannot speak announcements.
    m->announcements.emplace_back(text);
}


void Gtk::set_drag_source(const zub_spec::Handle&, zub_spec::DragSource) { }
void Gtk::set_drop_target(const zub_spec::Handle&, const zub_spec::transfer::Target&) { }
void Gtk::set_button_menu(const zub_spec::Handle&, zub_spec::NodeId, zub_spec::MenuBuilder) { }
void Gtk::set_presented(const zub_spec::Handle&, bool) { }
void Gtk::attach_refresh(const zub_spec::Handle&, zub_spec::NodeId) { }

bool Gtk::toggle_sidebar(const zub_spec::Handle& view)
{
    return nav_toggle_sidebar(widget_of(view));
}

void Gtk::attach_list(const zub_spec::Handle& list, zub_spec::ListSource source)
{
    lists::attach_list(widget_of(list), std::move(source));
}

void Gtk::attach_tree(const zub_spec::Handle& tree, zub_spec::TreeSource source)
{
    lists::attach_tree(widget_of(tree), std::move(source));
}

bool Gtk::native_back()
{
    return false;
}

void Gtk::set_system_back(bool) { }
void Gtk::defer_system_gestures(bool) { }
void Gtk::set_route(std::string_view) { }

void Gtk::set_status_items(const std::vector<zub_spec::StatusItemSpec>&) { }
void Gtk::set_app_progress(zub_spec::ProgressState, double) { }
void Gtk::set_app_badge(const zub_spec::Badge&) { }
void Gtk::set_dock_visible(bool) { }
void Gtk::set_launcher_shortcuts(const std::vector<zub_spec::LauncherShortcut>&) { }


bool Gtk::share(const zub_spec::ShareSpec&)
{
    return false;
}

bool Gtk::share_support()
{
    return false;
}

void Gtk::open_url(std::string_view url)
{
    std::string text(url);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr))
        return;
    g_app_info_launch_default_for_uri_async(text.c_str(), nullptr, nullptr, nullptr, nullptr);
}


bool Gtk::supports_lifecycle(zub_spec::Lifecycle phase)
{
    using L = zub_spec::Lifecycle;
    switch (phase) {
    case L::WillLaunch:
    case L::DidLaunch:
    case L::DidBecomeActive:
    case L::WillResignActive:
    case L::WillTerminate:
    case L::DidExit: return true;
    default: return false;
    }
}

void Gtk::decode_image(std::uint64_t request, zub_spec::SharedBytes)
{
    later(zub_spec::events::ImageDecoded { request, zub_spec::ImageError::Unavailable });
}

std::optional<zub_spec::BitmapInfo> Gtk::image_info(zub_spec::BitmapId)
{
    return std::nullopt;
}

zub_spec::ImageProperties Gtk::image_properties(zub_spec::BitmapId)
{
    return {};
}

void Gtk::encode_image(std::uint64_t request, zub_spec::BitmapId, zub_spec::ImageFormat, const zub_spec::EncodeOptions&)
{
    later(zub_spec::events::ImageEncoded { zub_spec::ImageError::Unavailable, request });
}

std::vector<zub_spec::ImageFormat> Gtk::encode_formats()
{
    return {};
}

void Gtk::release_image(zub_spec::BitmapId) { }

void Gtk::render_bitmap(std::uint64_t request, zub_spec::DisplayList, double, double, double)
{
    later(zub_spec::events::BitmapRendered { request, zub_spec::ExportError { zub_spec::ExportError::Unsupported {} } });
}

void Gtk::render_pdf(std::uint64_t request, const std::vector<zub_spec::PdfPage>&)
{
    later(zub_spec::events::PdfRendered { zub_spec::ExportError { zub_spec::ExportError::Unsupported {} }, request });
}




} // namespace zub_toolkit_gtk
