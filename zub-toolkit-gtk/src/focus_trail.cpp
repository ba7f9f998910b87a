#include "focus_trail.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <zub_base/g_object.hpp>

namespace zub_toolkit_gtk::detail {

namespace {

constexpr const char* TRAIL_KEY = "zub-focus-trail";
// Enough to step back over a few bars and sheets; older ones rarely still show.
constexpr std::size_t TRAIL_LENGTH = 8;

// Weak: a widget that went (a closed tab's page) is neither kept alive nor focused.
struct WeakWidget {
    explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
    ~WeakWidget() { g_weak_ref_clear(&ref); }
    WeakWidget(const WeakWidget&) = delete;
    WeakWidget& operator=(const WeakWidget&) = delete;
    zub_base::GObjectRef<GtkWidget> get()
    {
        return zub_base::adopt_object(static_cast<GtkWidget*>(g_weak_ref_get(&ref)));
    }
    GWeakRef ref;
};

using Trail = std::vector<std::unique_ptr<WeakWidget>>; // oldest first

Trail& trail_of(GtkWindow* window)
{
    auto* trail = static_cast<Trail*>(g_object_get_data(G_OBJECT(window), TRAIL_KEY));
    if (!trail) {
        trail = new Trail();
        g_object_set_data_full(G_OBJECT(window), TRAIL_KEY, trail, [](gpointer p) { delete static_cast<Trail*>(p); });
    }
    return *trail;
}

} // namespace

void remember_focus(GtkWindow* window)
{
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!focus)
        return;
    Trail& trail = trail_of(window);
    std::erase_if(trail, [&](const std::unique_ptr<WeakWidget>& seen) {
        auto widget = seen->get();
        return !widget || widget.get() == focus;
    });
    trail.push_back(std::make_unique<WeakWidget>(focus));
    if (trail.size() > TRAIL_LENGTH)
        trail.erase(trail.begin());
}

bool focus_back(GtkRoot* root)
{
    if (!root || !GTK_IS_WINDOW(root))
        return false;
    Trail& trail = trail_of(GTK_WINDOW(root));
    for (auto it = trail.rbegin(); it != trail.rend(); ++it) {
        auto widget = (*it)->get();
        if (widget && gtk_widget_get_root(widget.get()) == root && gtk_widget_get_mapped(widget.get())
            && gtk_widget_grab_focus(widget.get()))
            return true;
    }
    return false;
}

} // namespace zub_toolkit_gtk::detail
