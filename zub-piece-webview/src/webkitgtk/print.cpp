// A page's print dialog. The engine's own runs a main loop of its own until
// it is answered, with the page's process waiting on it and the program's end
// (a desktop's SIGTERM) held behind it, and belongs to no tab. This one is the
// view's: it leaves the window free, hides with its view and comes back with
// it, goes with its page, and from the second of a page's dialogs on offers
// to stop them. The page goes on as soon as it has asked.

#include "internal.hpp"

#include <gtk/gtkunixprint.h>

#include <map>
#include <utility>

#include "../browsing/chooser.hpp"

namespace zub_piece_webview::print_webkitgtk {

namespace {

struct Printing {
    GtkWidget* dialog = nullptr; // the one showing; GTK's list of windows holds it
    WebKitPrintOperation* operation = nullptr; // owned while the dialog shows
    GtkWidget* stop = nullptr; // the offer to stop, where it was made
    std::vector<gulong> on_view; // the dialog following its view
    unsigned asked = 0; // the page's dialogs so far
    bool stopped = false;
};

std::map<WebKitWebView*, Printing>& printing()
{
    thread_local std::map<WebKitWebView*, Printing> views;
    return views;
}

void close(WebKitWebView* view, Printing& p)
{
    GtkWidget* dialog = std::exchange(p.dialog, nullptr);
    if (!dialog)
        return;
    for (gulong id : std::exchange(p.on_view, {}))
        g_signal_handler_disconnect(view, id);
    g_signal_handlers_disconnect_by_data(dialog, view);
    gtk_window_destroy(GTK_WINDOW(dialog));
    g_clear_object(&p.operation);
    p.stop = nullptr;
}

void print_with(WebKitPrintOperation* operation, GtkPrintUnixDialog* dialog)
{
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog))
        gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    webkit_print_operation_set_page_setup(operation, gtk_print_unix_dialog_get_page_setup(dialog));
    // The operation keeps itself until the pages are printed.
    webkit_print_operation_print(operation);
}

void on_response(GtkDialog* dialog, int response, gpointer data)
{
    auto* view = static_cast<WebKitWebView*>(data);
    auto it = printing().find(view);
    if (it == printing().end() || it->second.dialog != GTK_WIDGET(dialog))
        return;
    Printing& p = it->second;
    p.stopped = p.stop && gtk_check_button_get_active(GTK_CHECK_BUTTON(p.stop));
    if (response == GTK_RESPONSE_OK)
        print_with(p.operation, GTK_PRINT_UNIX_DIALOG(dialog));
    close(view, p);
}

void follow_view(GtkWidget* view, gpointer dialog)
{
    gtk_widget_set_visible(GTK_WIDGET(dialog), gtk_widget_get_mapped(view));
}

GtkWidget* make_dialog(WebKitWebView* view, WebKitPrintOperation* operation, bool offer_stop, GtkWidget** stop)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
    auto* unix_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
        gtk_print_unix_dialog_set_settings(unix_dialog, settings);
    if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
        gtk_print_unix_dialog_set_page_setup(unix_dialog, setup);
    gtk_print_unix_dialog_set_embed_page_setup(unix_dialog, TRUE);
    // What the engine lays out itself, as its own dialog says.
    gtk_print_unix_dialog_set_manual_capabilities(
        unix_dialog,
        static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT
                                          | GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_REVERSE
                                          | GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE
                                          | GTK_PRINT_CAPABILITY_SCALE));
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    *stop = nullptr;
    if (offer_stop) {
        *stop = gtk_check_button_new_with_label(browsing::detail::stop_dialogs_label().c_str());
        gtk_widget_set_margin_start(*stop, 12);
        gtk_widget_set_margin_bottom(*stop, 6);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_box_append(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), *stop);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    return dialog;
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer)
{
    Printing& p = printing()[view];
    // A stopped page's print, or one while its dialog asks, is dropped; either way
    // the engine's own dialog never runs.
    if (p.stopped || p.dialog)
        return TRUE;
    ++p.asked;
    p.dialog = make_dialog(view, operation, p.asked >= browsing::PageDialogs::OFFER_FROM, &p.stop);
    p.operation = WEBKIT_PRINT_OPERATION(g_object_ref(operation));
    g_signal_connect(p.dialog, "response", G_CALLBACK(on_response), view);
    for (const char* signal : { "map", "unmap" })
        p.on_view.push_back(g_signal_connect(view, signal, G_CALLBACK(follow_view), p.dialog));
    gtk_widget_set_visible(p.dialog, gtk_widget_get_mapped(GTK_WIDGET(view)));
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_STARTED)
        page_left(view);
}

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { page_left(view); }

// A view taken out of its window (its tab closed) takes its page's dialog along.
void on_root(GObject* view, GParamSpec*, gpointer)
{
    if (!gtk_widget_get_root(GTK_WIDGET(view)))
        page_left(WEBKIT_WEB_VIEW(view));
}

void on_view_gone(gpointer, GObject* view)
{
    auto it = printing().find(reinterpret_cast<WebKitWebView*>(view));
    if (it == printing().end())
        return;
    if (it->second.dialog) {
        g_signal_handlers_disconnect_by_data(it->second.dialog, view);
        gtk_window_destroy(GTK_WINDOW(it->second.dialog));
        g_clear_object(&it->second.operation);
    }
    printing().erase(it);
}

template <class F>
void attach(webkitgtk_web::WebNav& nav, const char* signal, F handler)
{
    nav.connections.push_back(g_signal_connect(nav.view, signal, G_CALLBACK(handler), nullptr));
}

} // namespace

void connect(webkitgtk_web::WebNav& nav)
{
    if (printing().try_emplace(nav.view).second)
        g_object_weak_ref(G_OBJECT(nav.view), on_view_gone, nullptr);
    attach(nav, "print", on_print);
    attach(nav, "load-changed", on_load_changed);
    attach(nav, "web-process-terminated", on_terminated);
    attach(nav, "notify::root", on_root);
}

void page_left(WebKitWebView* view)
{
    auto it = printing().find(view);
    if (it == printing().end())
        return;
    close(view, it->second);
    it->second.asked = 0;
    it->second.stopped = false;
}

} // namespace zub_piece_webview::print_webkitgtk
