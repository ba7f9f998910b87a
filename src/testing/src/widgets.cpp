#include <zubapp/testing/widgets.hpp>

#include <filesystem>
#include <system_error>

#include <zub_base/env.hpp>
#include <zub_localization/lookup.hpp>
#include <zub_piece_webview/testing/app.hpp>
#include <zub_toolkit_gtk/testing/display.hpp>

namespace browser_gui {

std::string env(const char* name) { return zub_base::env::get(name).value_or(""); }

void save_screen(const std::string& name, std::optional<Pixel> when_shown)
{
    save_screenshot(std::string(ZUBAPP_SHOT_DIR) + "/" + name + ".png", when_shown);
}

namespace {

void labels(GMenuModel* model, std::vector<std::string>& out)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            labels(section, out);
            g_object_unref(section);
            continue;
        }
        gchar* label = nullptr;
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            out.push_back(zub_localization::strip_isolates(label));
            g_free(label);
        }
    }
}

// The submenu titled `title` at any depth (sections flattened), or none.
GMenuModel* submenu(GMenuModel* model, std::string_view title)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            GMenuModel* found = submenu(section, title);
            g_object_unref(section);
            if (found)
                return found;
            continue;
        }
        gchar* label = nullptr;
        bool match = g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label) && title == label;
        g_free(label);
        if (match)
            return g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU);
    }
    return nullptr;
}

} // namespace

std::vector<std::string> labels_of(GMenuModel* model)
{
    std::vector<std::string> out;
    if (model)
        labels(model, out);
    return out;
}

std::vector<std::string> menu_labels(std::initializer_list<std::string_view> path)
{
    GApplication* app = g_application_get_default();
    GMenuModel* at = app ? gtk_application_get_menubar(GTK_APPLICATION(app)) : nullptr;
    if (!at)
        return {};
    // The bar's menus are filled a moment after the window's first frames
    // (a person opening one fills it at once); none of them is ever empty.
    if (path.size() > 0)
        pump_until(
            [&] {
                GMenuModel* menu = submenu(at, *path.begin());
                const bool filled = menu && g_menu_model_get_n_items(menu) > 0;
                if (menu)
                    g_object_unref(menu);
                return filled;
            },
            std::chrono::seconds(5));
    g_object_ref(at);
    for (std::string_view step : path) {
        GMenuModel* next = submenu(at, step);
        g_object_unref(at);
        if (!next)
            return {};
        at = next;
    }
    auto out = labels_of(at);
    g_object_unref(at);
    return out;
}

std::string text_of(GtkWidget* w)
{
    if (w && !GTK_IS_EDITABLE(w))
        w = find_widget([](GtkWidget* c) { return GTK_IS_EDITABLE(c); }, w);
    return w ? gtk_editable_get_text(GTK_EDITABLE(w)) : std::string("‹none›");
}

std::string label_of(GtkWidget* w)
{
    if (w && !GTK_IS_LABEL(w))
        w = find_widget([](GtkWidget* c) { return GTK_IS_LABEL(c); }, w);
    return w ? zub_localization::strip_isolates(gtk_label_get_text(GTK_LABEL(w))) : std::string("‹none›");
}

bool holds_focus(GtkWidget* w)
{
    GtkWidget* focus = w ? gtk_root_get_focus(gtk_widget_get_root(w)) : nullptr;
    return focus && (focus == w || gtk_widget_is_ancestor(focus, w));
}

bool keys_then(std::initializer_list<unsigned long> keys, const std::function<bool()>& done,
               std::chrono::milliseconds timeout)
{
    return zub_toolkit_gtk::testing::press_keys(keys) && pump_until(done, timeout);
}

WebKitWebView* shown_web_view()
{
    // A view sits in its holder, which the page stack hides and shows.
    GtkWidget* w = find_widget(
        [](GtkWidget* c) { return WEBKIT_IS_WEB_VIEW(c) && gtk_widget_get_opacity(gtk_widget_get_parent(c)) > 0; });
    return w ? WEBKIT_WEB_VIEW(w) : nullptr;
}

void accept_download(const std::string& offers, const std::string& file, std::string_view content)
{
    GtkWidget* download = button_titled("Download");
    check(download != nullptr, offers);
    if (download)
        g_signal_emit_by_name(download, "clicked");
    std::filesystem::path saved = std::filesystem::path(env("HOME")) / "Downloads" / file;
    check(pump_until(
              [&] {
                  std::error_code ec;
                  return std::filesystem::file_size(saved, ec) == content.size();
              },
              std::chrono::seconds(30)),
          "the file arrives in the Downloads folder");
}

} // namespace browser_gui
