// Toolkit operations whose native forms this backend does not build yet:
// each answers the way a platform without the feature would.

#include "lists/lists.hpp"
#include "nav.hpp"
#include "state.hpp"

#include <zub_spec/transfer.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

zub_spec::Support Gtk::capability(zub_spec::Cap cap)
{
    return capability_answer(cap);
}

void Gtk::announce(std::string_view text, bool)
{
    // Recorded only: GTK 4.8 cannot speak announcements.
    m->announcements.emplace_back(text);
}


// A hidden view keeps its place among its siblings and its frame; the
// engine's container skips it until it is shown again.
void Gtk::set_presented(const zub_spec::Handle& view, bool presented)
{
    if (GtkWidget* w = widget_of(view))
        gtk_widget_set_visible(w, presented);
}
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
    case L::DidReceiveMemoryWarning:
    case L::DidExit: return true;
    default: return false;
    }
}

} // namespace zub_toolkit_gtk
