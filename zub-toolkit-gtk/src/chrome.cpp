// Title-bar chrome and window-drag regions.

#include "chrome.hpp"
#include "owned.hpp"

#include <string>

#include <zub_base/log.hpp>
#include <zub_core/ambient/ambient.hpp>
#include <zub_core/tree/access.hpp>

namespace zub_toolkit_gtk {

using namespace detail;

namespace {

constexpr const char* STANDARD_KEY = "zub-standard-title";
constexpr const char* OVERLAY_TITLE_KEY = "zub-overlay-title";
constexpr const char* REGION_KEY = "zub-drag-region";

void report_title_inset(const WindowRecord& r, double inset)
{
    zub_geometry::Insets insets { inset, 0, 0, 0 };
    if (!zub_core::tree::has_tree()) {
        // During the launch, before any tree exists: the first window ambient takes it.
        zub_core::ambient::seed_safe_area(insets);
    } else if (r.node) {
        zub_core::ambient::set_window_safe_area(zub_core::tree::RNode::from_id(*r.node), insets);
    } else {
        add_idle([insets] { zub_core::ambient::set_safe_area(insets); });
    }
}

// A draggable strip with the window's controls at both ends, laid over the content.
GtkWidget* overlay_title_bar(GtkWindow* window)
{
    GtkWidget* bar = gtk_center_box_new();
    gtk_widget_add_css_class(bar, "titlebar");
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), gtk_window_controls_new(GTK_PACK_START));
    GtkWidget* title = gtk_label_new(gtk_window_get_title(window));
    g_object_bind_property(window, "title", title, "label", G_BINDING_DEFAULT);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), title);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), gtk_window_controls_new(GTK_PACK_END));
    GtkWidget* handle = gtk_window_handle_new();
    gtk_window_handle_set_child(GTK_WINDOW_HANDLE(handle), bar);
    gtk_widget_set_valign(handle, GTK_ALIGN_START);
    gtk_widget_set_hexpand(handle, TRUE);
    return handle;
}

bool interactive(GtkWidget* w)
{
    if (GTK_IS_EDITABLE(w)) // editable or, read-only, still selectable
        return true;
    if (GTK_IS_LABEL(w))
        return gtk_label_get_selectable(GTK_LABEL(w));
    return GTK_IS_TEXT_VIEW(w) || GTK_IS_BUTTON(w) || GTK_IS_CHECK_BUTTON(w) || GTK_IS_SWITCH(w) || GTK_IS_RANGE(w)
        || GTK_IS_DROP_DOWN(w) || GTK_IS_MENU_BUTTON(w) || GTK_IS_SPIN_BUTTON(w) || GTK_IS_COLOR_BUTTON(w);
}

// What the desktop asks a title-bar double click to do.
void title_double_click(GtkWindow* window)
{
    std::string action = "toggle-maximize";
    if (GtkSettings* settings = gtk_settings_get_default()) {
        gchar* filled = nullptr;
        g_object_get(settings, "gtk-titlebar-double-click", &filled, nullptr);
        if (zub_base::OwnedString value { filled })
            action = value.get();
    }
    if (action == "toggle-maximize") {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
    } else if (action == "minimize") {
        gtk_window_minimize(window);
    }
}

void begin_move(GtkWidget* region, GtkGesture* gesture, double x, double y)
{
    GtkNative* native = gtk_widget_get_native(region);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_TOPLEVEL(surface))
        return;
    graphene_point_t in_region = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t in_native;
    if (!gtk_widget_compute_point(region, GTK_WIDGET(native), &in_region, &in_native))
        return;
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(native, &tx, &ty);
    ZUB_DEBUG(LOG_TARGET, "gtk: window drag from a drag region");
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), gtk_gesture_get_device(gesture),
                            static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))),
                            in_native.x + tx, in_native.y + ty,
                            gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(gesture)));
}

} // namespace

RegionPress region_press(GtkWidget* picked, GtkWidget* region, int presses)
{
    if (!picked || !region || (picked != region && !gtk_widget_is_ancestor(picked, region)))
        return RegionPress::Pass;
    for (GtkWidget* w = picked; w; w = gtk_widget_get_parent(w)) {
        if (interactive(w))
            return RegionPress::Pass;
        if (w == region)
            break;
    }
    return presses == 2 ? RegionPress::DoubleClick : RegionPress::Drag;
}

bool standard_title_bar(GtkWindow* window)
{
    return g_object_get_data(G_OBJECT(window), STANDARD_KEY) != nullptr;
}

void apply_chrome(WindowRecord& r, zub_spec::TitleBarStyle style)
{
    using S = zub_spec::TitleBarStyle;
    GtkWindow* window = r.window;
    GtkWidget* root = widget_of(r.root);
    GtkWidget* overlay = root ? gtk_widget_get_parent(root) : nullptr;
    gtk_window_set_decorated(window, style != S::Frameless);
    g_object_set_data(G_OBJECT(window), STANDARD_KEY, style == S::Standard ? window : nullptr);

    // The header bar is the window's title bar (GTK's own decorations are
    // client side once it is set): shown for the standard style, and
    // otherwise only while toolbar items fill it.
    if (GtkWidget* header = gtk_window_get_titlebar(window); header && GTK_IS_HEADER_BAR(header)) {
        bool items = gtk_widget_get_name(header) && std::string_view(gtk_widget_get_name(header)).starts_with("zub.toolbar.");
        gtk_widget_set_visible(header, style == S::Standard || (style == S::FullSize && items));
    }

    auto* current = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), OVERLAY_TITLE_KEY));
    if (style == S::FullSize) {
        if (!current && overlay && GTK_IS_OVERLAY(overlay)) {
            current = overlay_title_bar(window);
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), current);
            g_object_set_data(G_OBJECT(window), OVERLAY_TITLE_KEY, current);
        }
        int height = 0;
        if (current)
            gtk_widget_measure(current, GTK_ORIENTATION_VERTICAL, -1, nullptr, &height, nullptr, nullptr);
        report_title_inset(r, height);
    } else {
        if (current) {
            if (overlay && GTK_IS_OVERLAY(overlay))
                gtk_overlay_remove_overlay(GTK_OVERLAY(overlay), current);
            g_object_set_data(G_OBJECT(window), OVERLAY_TITLE_KEY, nullptr);
            report_title_inset(r, 0);
        }
    }
}

namespace {

void install_look_css(GdkDisplay* display)
{
    if (!display || g_object_get_data(G_OBJECT(display), "zub-window-look-css"))
        return;
    GtkCssProvider* provider = gtk_css_provider_new();
    const char* css = "window.zub-no-shadow, window.zub-no-shadow.csd, window.zub-no-shadow.csd:backdrop,"
                      " window.zub-no-shadow.solid-csd { box-shadow: none; }\n"
                      "window.zub-backdrop-window { background-color: @theme_bg_color; }\n"
                      "window.zub-backdrop-sidebar { background-color: shade(@theme_bg_color, 0.95); }\n"
                      "window.zub-backdrop-popover { background-color: @theme_base_color; }\n"
                      "window.zub-backdrop-clear { background: transparent; }\n";
    gtk_css_provider_load_from_data(provider, css, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_set_data_full(G_OBJECT(display), "zub-window-look-css", provider, g_object_unref);
}

} // namespace

void apply_window_look(GtkWindow* window, bool shadow, zub_spec::Backdrop backdrop)
{
    using B = zub_spec::Backdrop;
    GtkWidget* w = GTK_WIDGET(window);
    GdkDisplay* display = gtk_widget_get_display(w);
    install_look_css(display);
    if (shadow)
        gtk_widget_remove_css_class(w, "zub-no-shadow");
    else
        gtk_widget_add_css_class(w, "zub-no-shadow");
    for (const char* c :
         { "zub-backdrop-window", "zub-backdrop-sidebar", "zub-backdrop-popover", "zub-backdrop-clear" })
        gtk_widget_remove_css_class(w, c);
    switch (backdrop) {
    case B::Window: gtk_widget_add_css_class(w, "zub-backdrop-window"); break;
    case B::Sidebar: gtk_widget_add_css_class(w, "zub-backdrop-sidebar"); break;
    case B::Popover: gtk_widget_add_css_class(w, "zub-backdrop-popover"); break;
    case B::Clear:
        // Without a compositor a clear window would show garbage, not the desktop.
        if (display && gdk_display_is_composited(display))
            gtk_widget_add_css_class(w, "zub-backdrop-clear");
        break;
    case B::None: break;
    }
}

void Gtk::set_drag_region(const zub_spec::Handle& view, bool on)
{
    GtkWidget* w = widget_of(view);
    if (!w)
        return;
    // One gesture per view, made on the first marking; unmarking only turns it off.
    auto* flag = static_cast<bool*>(g_object_get_data(G_OBJECT(w), REGION_KEY));
    if (!flag) {
        if (!on)
            return;
        flag = new bool(false);
        g_object_set_data_full(G_OBJECT(w), REGION_KEY, flag, [](gpointer p) { delete static_cast<bool*>(p); });
        GtkGesture* click = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
        connect<void(GtkGestureClick*, int, double, double)>(
            w, click, "pressed", [w, flag](GtkGestureClick* g, int presses, double x, double y) {
                GtkGesture* gesture = GTK_GESTURE(g);
                RegionPress what = *flag ? region_press(gtk_widget_pick(w, x, y, GTK_PICK_DEFAULT), w, presses)
                                         : RegionPress::Pass;
                if (what == RegionPress::Pass) {
                    gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_DENIED);
                    return;
                }
                gtk_gesture_set_state(gesture, GTK_EVENT_SEQUENCE_CLAIMED);
                if (what == RegionPress::DoubleClick) {
                    if (auto* window = GTK_WINDOW(gtk_widget_get_ancestor(w, GTK_TYPE_WINDOW)))
                        title_double_click(window);
                    return;
                }
                begin_move(w, gesture, x, y);
            });
        gtk_widget_add_controller(w, GTK_EVENT_CONTROLLER(click));
    }
    *flag = on;
}

} // namespace zub_toolkit_gtk
