// A view made ahead for a profile's next page: starting a web process is
// most of the wait between asking for a new page and its first paint, so a
// view whose process already runs is kept ready where one is about to be
// asked for, and takes the place of a view whose process has ended.

#include "internal.hpp"
#include <zub_base/g_object.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <zub_piece_webview/webkitgtk.hpp>

namespace zub_piece_webview::spare_webkitgtk {

namespace {

struct Holder {
    GtkWidget parent;
};
struct HolderClass {
    GtkWidgetClass parent;
};

GtkWidgetClass* holder_parent_class = nullptr;

void holder_dispose(GObject* object)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(holder_parent_class)->dispose(object);
}

void holder_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum, int* natural,
                    int* minimum_baseline, int* natural_baseline)
{
    *minimum = *natural = 0;
    *minimum_baseline = *natural_baseline = -1;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_NATIVE(c) || !gtk_widget_get_visible(c))
            continue;
        int least = 0, wanted = 0;
        gtk_widget_measure(c, orientation, for_size, &least, &wanted, nullptr, nullptr);
        *minimum = std::max(*minimum, least);
        *natural = std::max(*natural, wanted);
    }
}

void holder_allocate(GtkWidget* widget, int width, int height, int baseline)
{
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_POPOVER(c))
            gtk_popover_present(GTK_POPOVER(c));
        else if (!GTK_IS_NATIVE(c) && gtk_widget_get_visible(c))
            gtk_widget_allocate(c, width, height, baseline, nullptr);
    }
}

// Focus given to the holder goes to its view.
gboolean holder_grab_focus(GtkWidget* widget)
{
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (WEBKIT_IS_WEB_VIEW(c))
            return gtk_widget_grab_focus(c);
    return FALSE;
}

// Keyboard navigation goes into the view as if the holder were not there:
// once the focus is in the page, the page hands it on by itself, and moving
// on from the holder means leaving the page.
gboolean holder_focus(GtkWidget* widget, GtkDirectionType direction)
{
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
        if (!WEBKIT_IS_WEB_VIEW(c))
            continue;
        GtkRoot* root = gtk_widget_get_root(widget);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        if (focus && (focus == c || gtk_widget_is_ancestor(focus, c)))
            return FALSE;
        return gtk_widget_child_focus(c, direction);
    }
    return FALSE;
}

void holder_class_init(gpointer klass, gpointer)
{
    holder_parent_class = static_cast<GtkWidgetClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->dispose = &holder_dispose;
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->measure = &holder_measure;
    widget->size_allocate = &holder_allocate;
    widget->grab_focus = &holder_grab_focus;
    widget->focus = &holder_focus;
}

// The holder: its view is given the holder's whole size; a popover hung over
// the view (a page's dialog) is placed over it.
GType holder_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(GTK_TYPE_WIDGET, g_intern_static_string("ZubWebHolder"),
                                                sizeof(HolderClass), &holder_class_init, sizeof(Holder), nullptr,
                                                GTypeFlags {});
        g_once_init_leave(&type, t);
    }
    return type;
}

bool is_holder(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, holder_type()); }

} // namespace

namespace {

// Set on a view that another took the place of: a load still held for it
// (behind the rule lists) goes to the one that runs.
constexpr const char* SUCCESSOR = "zub-successor";

struct Spare {
    WebKitWebView* view = nullptr;               // one reference owned here
    WebKitUserContentManager* manager = nullptr; // one reference owned here
    gulong heard = 0;
    bool started = false;
};

// By the profile's storage key. Main thread only.
std::map<std::string, Spare>& spares()
{
    static std::map<std::string, Spare> s;
    return s;
}

bool& allowed()
{
    static bool a = false;
    return a;
}

// The filter's word that it runs comes when the page is made, before the
// view has its companion: it is heard here, or the filter would seem missing.
gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer)
{
    return filter_webkitgtk::message(view, message) ? TRUE : FALSE;
}

void make(const WebProfile& profile)
{
    std::string key = profile.storage_key();
    if (spares().contains(key))
        return;
    Spare s;
    s.manager = webkit_user_content_manager_new();
    auto settings = zub_base::adopt_object(webkit_settings_new());
    s.view = WEBKIT_WEB_VIEW(g_object_ref_sink(storage_webkitgtk::new_view(profile, s.manager, settings.get())));
    s.heard = g_signal_connect(s.view, "user-message-received", G_CALLBACK(on_message), nullptr);
    // Started once the turn that asked for it is over. A page that takes the
    // view within that turn (the window's first page, built with the window)
    // starts the process with its own load: started by a script ahead of it,
    // the process would first make a blank document's script context and run
    // the script, and only then ask for the page.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto it = spares().find(*static_cast<std::string*>(data));
            if (it != spares().end() && !std::exchange(it->second.started, true))
                start(it->second.view);
            return G_SOURCE_REMOVE;
        },
        new std::string(key), [](gpointer data) { delete static_cast<std::string*>(data); });
    spares().emplace(std::move(key), s);
}

void forget(Spare& s)
{
    g_signal_handler_disconnect(s.view, s.heard);
    g_object_unref(s.view);
    g_object_unref(s.manager);
}

} // namespace

std::optional<Taken> take(const WebProfile& profile)
{
    auto it = spares().find(profile.storage_key());
    if (it == spares().end())
        return std::nullopt;
    Spare s = it->second;
    spares().erase(it);
    g_signal_handler_disconnect(s.view, s.heard);
    return Taken { s.view, s.manager, s.started };
}

void start(WebKitWebView* view)
{
    // A script starts the process without a navigation, which would stay in
    // the page's history. Its answer is cancelled before it comes: read, it
    // would make this process's first script context just as the process is
    // ready, ahead of the first page's navigation question.
    auto unanswered = zub_base::adopt_object(g_cancellable_new());
    webkit_web_view_evaluate_javascript(view, "0", -1, nullptr, nullptr, unanswered.get(), nullptr, nullptr);
    g_cancellable_cancel(unanswered.get());
}

WebKitWebView* ready(const WebProfile& profile)
{
    auto it = spares().find(profile.storage_key());
    return it == spares().end() ? nullptr : it->second.view;
}

void allow() { allowed() = true; }

GtkWidget* holder_of(WebKitWebView* view)
{
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
    if (is_holder(parent))
        return parent;
    if (parent)
        gtk_widget_unparent(GTK_WIDGET(view));
    GtkWidget* holder = GTK_WIDGET(g_object_new(holder_type(), nullptr));
    gtk_widget_set_parent(GTK_WIDGET(view), holder);
    return holder;
}

WebKitWebView* held_view(GtkWidget* widget)
{
    if (!is_holder(widget))
        return nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (WEBKIT_IS_WEB_VIEW(c))
            return WEBKIT_WEB_VIEW(c);
    return nullptr;
}

WebKitWebView* live(WebKitWebView* view)
{
    while (auto* next = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(view), SUCCESSOR)))
        view = next;
    auto nav = webkitgtk_web::delegate_of(view);
    GtkWidget* holder = gtk_widget_get_parent(GTK_WIDGET(view));
    if (!nav || !nav->ended || !is_holder(holder))
        return view;
    auto spare = take(nav->profile);
    if (!spare)
        return view;
    WebKitWebView* next = spare->view;
    g_object_ref(view); // until it has left its place

    webkit_web_view_set_settings(next, webkit_web_view_get_settings(view));
    webkit_web_view_set_zoom_level(next, webkit_web_view_get_zoom_level(view));
    GdkRGBA background {};
    webkit_web_view_get_background_color(view, &background);
    webkit_web_view_set_background_color(next, &background);
    // The pages behind and ahead; the current one is not loaded by this.
    if (WebKitWebViewSessionState* history = webkit_web_view_get_session_state(view)) {
        webkit_web_view_restore_session_state(next, history);
        webkit_web_view_session_state_unref(history);
    }
    content_webkitgtk::move(view, next, spare->manager);
    g_object_unref(spare->manager);
    webkitgtk_web::move(nav, next);

    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    bool focused = focus && (focus == GTK_WIDGET(view) || gtk_widget_is_ancestor(focus, GTK_WIDGET(view)));
    // First, under a dialog hung over the view.
    gtk_widget_insert_after(GTK_WIDGET(next), holder, GTK_WIDGET(view));
    gtk_widget_unparent(GTK_WIDGET(view));
    g_object_unref(next);
    if (focused)
        gtk_widget_grab_focus(GTK_WIDGET(next));
    g_object_set_data_full(G_OBJECT(view), SUCCESSOR, g_object_ref(next), g_object_unref);
    g_object_unref(view);

    webkitgtk::keep_view_ready(nav->profile);
    return next;
}

void drop_all()
{
    for (auto& [key, s] : spares())
        forget(s);
    spares().clear();
}

} // namespace zub_piece_webview::spare_webkitgtk

namespace zub_piece_webview::webkitgtk {

void keep_view_ready(const WebProfile& profile)
{
    // A private profile's data is its own tab's: no other page may take its view.
    if (!profile.is_private && spare_webkitgtk::allowed())
        spare_webkitgtk::make(profile);
}

} // namespace zub_piece_webview::webkitgtk
