// Presentations: alerts and prompts as GtkMessageDialogs (with a check box
// under the message when they ask for one), open, folder and
// save panels through GtkFileChooserNative, each modal on the window it
// belongs to and stacked on a presentation already up there. An alert or
// prompt over one view is a popover on that view instead, modal on nothing.
// The answer is one Presented event to no node; a presentation dismissed
// first answers nothing.

#include "present.hpp"
#include "owned.hpp"

#include <map>

#include <zub_base/g_object.hpp>
#include <zub_localization/lookup.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::PresentResult;
namespace present = zub_spec::present;

namespace {

struct Open {
    GObject* object = nullptr; // the dialog, the native chooser or the popover, one reference
    GtkWindow* window = nullptr; // what later presentations stack on (null for a native chooser)
    GtkWindow* host = nullptr;
    GtkWidget* view = nullptr; // what a popover is over, and its handlers there
    gulong view_gone = 0;
    gulong view_shown = 0;
};

std::map<std::uint64_t, Open>& open_presentations()
{
    thread_local std::map<std::uint64_t, Open> open;
    return open;
}

void close(const Open& entry)
{
    if (GTK_IS_WINDOW(entry.object))
        gtk_window_destroy(GTK_WINDOW(entry.object));
    else if (GTK_IS_NATIVE_DIALOG(entry.object))
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.object));
    else if (GTK_IS_POPOVER(entry.object)) {
        g_signal_handler_disconnect(entry.view, entry.view_gone);
        g_signal_handler_disconnect(entry.view, entry.view_shown);
        gtk_widget_unparent(GTK_WIDGET(entry.object));
    }
    g_object_unref(entry.object);
}

void finish(std::uint64_t id, PresentResult result)
{
    auto& open = open_presentations();
    auto it = open.find(id);
    if (it == open.end())
        return; // dismissed meanwhile: the answer is dropped
    Open entry = it->second;
    open.erase(it);
    emit(zub_spec::NodeId::none(), zub_spec::events::Presented { std::move(result), id });
    close(entry);
}

bool ours(Gtk::State& st, GtkWindow* w)
{
    for (auto& rec : st.windows)
        if (rec->window == w && !rec->closed)
            return true;
    return false;
}

// The window a dialog belongs to: the active one when it is the backend's,
// else the main window; then the deepest presentation already up on it.
GtkWindow* host_window(Gtk::State& st)
{
    GtkWindow* host = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    // A presentation's own window counts as the window it was stacked on.
    for (auto& [id, entry] : open_presentations())
        if (host && entry.window == host)
            host = entry.host;
    if (!host || !ours(st, host))
        host = st.main && !st.main->closed ? st.main->window : nullptr;
    if (!host)
        return nullptr;
    GtkWindow* deepest = host;
    for (bool descended = true; descended;) {
        descended = false;
        for (auto& [id, entry] : open_presentations()) {
            if (entry.window && gtk_window_get_transient_for(entry.window) == deepest) {
                deepest = entry.window;
                descended = true;
            }
        }
    }
    return deepest;
}

GtkWindow* root_host(GtkWindow* w)
{
    for (auto& [id, entry] : open_presentations())
        if (entry.window == w)
            return entry.host;
    return w;
}

std::string core(std::string_view key)
{
    return zub_localization::strip_isolates(zub_localization::format_in(zub_localization::locale().peek(), key, {}));
}

GtkWidget* message_dialog(GtkWindow* host, const std::string& title, const std::optional<std::string>& message)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* d = gtk_message_dialog_new(host, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", title.c_str());
    if (message)
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", message->c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return d;
}

// The dialog's check box under its message, or null without one.
GtkWidget* add_check(GtkWidget* d, const std::optional<std::string>& label)
{
    if (!label)
        return nullptr;
    GtkWidget* check = gtk_check_button_new_with_label(label->c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))), check);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return check;
}

PresentResult with_check(PresentResult result, GtkWidget* check)
{
    result.checked = check && gtk_check_button_get_active(GTK_CHECK_BUTTON(check));
    return result;
}

void show_alert(std::uint64_t id, GtkWindow* host, const present::Alert& alert)
{
    GtkWidget* d = message_dialog(host, alert.title, alert.message);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (alert.buttons.empty())
        gtk_dialog_add_button(GTK_DIALOG(d), core("zub_ok").c_str(), 0);
    for (std::size_t i = 0; i < alert.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(d), alert.buttons[i].title.c_str(), static_cast<int>(i));
    G_GNUC_END_IGNORE_DEPRECATIONS
    GtkWidget* check = add_check(d, alert.check);
    std::size_t count = std::max<std::size_t>(alert.buttons.size(), 1);
    connect<void(GtkDialog*, int)>(nullptr, d, "response", [id, count, check](GtkDialog*, int response) {
        // Closing the dialog any other way answers like its cancel.
        if (response >= 0 && static_cast<std::size_t>(response) < count)
            finish(id, with_check(PresentResult { PresentResult::Button { static_cast<std::size_t>(response) } }, check));
        else
            finish(id, with_check(PresentResult::cancelled(), check));
    });
    open_presentations()[id] = Open { G_OBJECT(g_object_ref(d)), GTK_WINDOW(d), root_host(host) };
    gtk_window_present(GTK_WINDOW(d));
}

void show_prompt(std::uint64_t id, GtkWindow* host, const present::Prompt& prompt)
{
    GtkWidget* d = message_dialog(host, prompt.title, prompt.message);
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), prompt.text.c_str());
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), prompt.placeholder.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, 260, -1);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))), entry);
    gtk_dialog_add_button(GTK_DIALOG(d), prompt.ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(d), prompt.cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GtkWidget* check = add_check(d, prompt.check);
    connect<void(GtkDialog*, int)>(nullptr, d, "response", [id, entry, check](GtkDialog*, int response) {
        if (response == GTK_RESPONSE_OK)
            finish(id, with_check(PresentResult { PresentResult::Text { gtk_editable_get_text(GTK_EDITABLE(entry)) } }, check));
        else
            finish(id, with_check(PresentResult::cancelled(), check));
    });
    open_presentations()[id] = Open { G_OBJECT(g_object_ref(d)), GTK_WINDOW(d), root_host(host) };
    gtk_window_present(GTK_WINDOW(d));
}

// ---- Over one view

// The popover's face: title, message, the prompt's entry, the check box and
// the buttons, laid out as the window's dialogs are.
struct Panel {
    GtkWidget* popover;
    GtkWidget* content;
    GtkWidget* buttons;
};

Panel panel(GtkWidget* view, const std::string& title, const std::optional<std::string>& message)
{
    GtkWidget* popover = gtk_popover_new();
    gtk_widget_add_css_class(popover, "zub-page-dialog");
    gtk_popover_set_autohide(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    // Hangs from the middle of the view's top edge, over the page.
    int width = gtk_widget_get_width(view);
    GdkRectangle at { std::max(width, 2) / 2, 8, 1, 1 };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    gtk_widget_set_parent(popover, view);
    gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_widget_set_margin_top(content, 12);
    gtk_widget_set_margin_bottom(content, 12);
    gtk_widget_set_margin_start(content, 16);
    gtk_widget_set_margin_end(content, 16);
    gtk_widget_set_size_request(content, 320, -1);
    GtkWidget* heading = gtk_label_new(title.c_str());
    gtk_widget_add_css_class(heading, "heading");
    OwnedAttrList bold(pango_attr_list_new());
    pango_attr_list_insert(bold.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(heading), bold.get());
    gtk_label_set_wrap(GTK_LABEL(heading), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(heading), 60);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(GTK_BOX(content), heading);
    if (message) {
        GtkWidget* body = gtk_label_new(message->c_str());
        gtk_label_set_wrap(GTK_LABEL(body), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(body), 60);
        gtk_label_set_xalign(GTK_LABEL(body), 0);
        gtk_label_set_selectable(GTK_LABEL(body), TRUE);
        gtk_box_append(GTK_BOX(content), body);
    }
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_popover_set_child(GTK_POPOVER(popover), content);
    return { popover, content, buttons };
}

GtkWidget* panel_check(const Panel& p, const std::optional<std::string>& label)
{
    if (!label)
        return nullptr;
    GtkWidget* check = gtk_check_button_new_with_label(label->c_str());
    gtk_box_append(GTK_BOX(p.content), check);
    return check;
}

GtkWidget* panel_button(const Panel& p, const std::string& title, present::ButtonRole role)
{
    GtkWidget* b = gtk_button_new_with_label(title.c_str());
    if (role == present::ButtonRole::Destructive)
        gtk_widget_add_css_class(b, "destructive-action");
    gtk_box_append(GTK_BOX(p.buttons), b);
    return b;
}

// Escape and the view going answer as cancelled; the first answer wins.
// Hiding the view (another tab shown) takes the popover down with it, and
// showing the view again brings it back, still waiting.
void show_panel(std::uint64_t id, GtkWidget* view, const Panel& p, GtkWidget* check, GtkWidget* focus)
{
    gtk_box_append(GTK_BOX(p.content), p.buttons);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    connect<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
        nullptr, keys, "key-pressed",
        [id, check](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
            if (key != GDK_KEY_Escape)
                return FALSE;
            finish(id, with_check(PresentResult::cancelled(), check));
            return TRUE;
        });
    gtk_widget_add_controller(p.popover, keys);
    gulong gone = connect_with<void(GtkWidget*)>(view, "destroy", GConnectFlags {},
                                                 [id](GtkWidget*) { finish(id, PresentResult::cancelled()); });
    gulong shown = connect_with<void(GtkWidget*)>(
        view, "map", GConnectFlags {}, [popover = p.popover](GtkWidget*) { gtk_popover_popup(GTK_POPOVER(popover)); });
    GtkWindow* host = GTK_WINDOW(gtk_widget_get_root(p.popover));
    open_presentations()[id] = Open { G_OBJECT(g_object_ref(p.popover)), nullptr, host, view, gone, shown };
    gtk_popover_popup(GTK_POPOVER(p.popover));
    if (focus)
        gtk_widget_grab_focus(focus);
}

void show_alert_over(std::uint64_t id, GtkWidget* view, const present::Alert& alert)
{
    Panel p = panel(view, alert.title, alert.message);
    GtkWidget* check = panel_check(p, alert.check);
    std::vector<present::PresentButton> buttons = alert.buttons;
    if (buttons.empty())
        buttons.push_back({ core("zub_ok"), present::ButtonRole::Normal });
    GtkWidget* focus = nullptr;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        GtkWidget* b = panel_button(p, buttons[i].title, buttons[i].role);
        connect<void(GtkButton*)>(nullptr, b, "clicked", [id, i, check](GtkButton*) {
            finish(id, with_check(PresentResult { PresentResult::Button { i } }, check));
        });
        // The last answering button takes Enter, as a dialog's default does.
        if (buttons[i].role != present::ButtonRole::Cancel)
            focus = b;
    }
    show_panel(id, view, p, check, focus);
}

void show_prompt_over(std::uint64_t id, GtkWidget* view, const present::Prompt& prompt)
{
    Panel p = panel(view, prompt.title, prompt.message);
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), prompt.text.c_str());
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), prompt.placeholder.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, prompt.title.c_str(), -1);
    gtk_box_append(GTK_BOX(p.content), entry);
    GtkWidget* check = panel_check(p, prompt.check);
    GtkWidget* cancel = panel_button(p, prompt.cancel, present::ButtonRole::Cancel);
    GtkWidget* ok = panel_button(p, prompt.ok, present::ButtonRole::Normal);
    auto answer = [id, entry, check] {
        finish(id,
               with_check(PresentResult { PresentResult::Text { gtk_editable_get_text(GTK_EDITABLE(entry)) } }, check));
    };
    connect<void(GtkButton*)>(nullptr, ok, "clicked", [answer](GtkButton*) { answer(); });
    connect<void(GtkEntry*)>(nullptr, entry, "activate", [answer](GtkEntry*) { answer(); });
    connect<void(GtkButton*)>(nullptr, cancel, "clicked",
                              [id, check](GtkButton*) { finish(id, with_check(PresentResult::cancelled(), check)); });
    show_panel(id, view, p, check, entry);
}

// The filters' extensions, in filter order, as one filter; none when there are none.
void apply_filters(GtkFileChooser* chooser, const std::vector<present::FileFilter>& filters)
{
    auto owned = zub_base::adopt_object(gtk_file_filter_new());
    GtkFileFilter* filter = owned.get();
    bool any = false;
    for (const auto& f : filters) {
        for (const auto& ext : f.extensions) {
            if (ext.empty())
                continue;
            gtk_file_filter_add_suffix(filter, ext.c_str());
            any = true;
        }
    }
    if (any) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_file_chooser_add_filter(chooser, filter);
        gtk_file_chooser_set_filter(chooser, filter);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

void show_chooser(std::uint64_t id, GtkWindow* host, GtkFileChooserAction action, const std::string& message,
                  const std::vector<present::FileFilter>& filters, bool multiple, const std::string& name)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(message.empty() ? nullptr : message.c_str(), host, action,
                                                                nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(fc, multiple);
    if (action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)
        gtk_file_chooser_set_create_folders(fc, TRUE);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !name.empty())
        gtk_file_chooser_set_current_name(fc, name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    apply_filters(fc, filters);
    connect<void(GtkNativeDialog*, int)>(nullptr, chooser, "response", [id](GtkNativeDialog* d, int response) {
        std::vector<std::string> paths;
        if (response == GTK_RESPONSE_ACCEPT) {
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            auto files = zub_base::adopt_object(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d)));
            G_GNUC_END_IGNORE_DEPRECATIONS
            for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
                auto file = zub_base::adopt_object(static_cast<GFile*>(g_list_model_get_item(files.get(), i)));
                // Files without a local path (remote locations) are left out.
                if (zub_base::OwnedString path { g_file_get_path(file.get()) })
                    paths.emplace_back(path.get());
            }
        }
        // Never an empty list of files: no usable path is a cancel.
        finish(id, paths.empty() ? PresentResult::cancelled() : PresentResult { PresentResult::Files { paths } });
    });
    open_presentations()[id] = Open { G_OBJECT(chooser), nullptr, root_host(host) };
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void Gtk::present(std::uint64_t presentation, const zub_spec::PresentSpec& spec)
{
    GtkWindow* host = host_window(*m);
    if (!host) {
        emit(zub_spec::NodeId::none(), zub_spec::events::Presented { PresentResult::cancelled(), presentation });
        return;
    }
    // A second presentation under the same identifier replaces the first.
    if (open_presentations().contains(presentation))
        dismiss(presentation);
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, present::Alert>)
                show_alert(presentation, host, s);
            else if constexpr (std::is_same_v<T, present::Prompt>)
                show_prompt(presentation, host, s);
            else if constexpr (std::is_same_v<T, present::OpenFile>)
                show_chooser(presentation, host, GTK_FILE_CHOOSER_ACTION_OPEN, s.message, s.filters, s.multiple, {});
            else if constexpr (std::is_same_v<T, present::OpenFolder>)
                show_chooser(presentation, host, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, s.message, {}, false, {});
            else
                show_chooser(presentation, host, GTK_FILE_CHOOSER_ACTION_SAVE, s.message, s.filters, false, s.name);
        },
        spec.value);
}

void Gtk::present_over(const zub_spec::Handle& view, std::uint64_t presentation, const zub_spec::PresentSpec& spec)
{
    auto* widget = static_cast<GtkWidget*>(Gtk::widget(view));
    bool placeable = widget && gtk_widget_get_root(widget)
        && (std::holds_alternative<present::Alert>(spec.value) || std::holds_alternative<present::Prompt>(spec.value));
    if (!placeable) {
        present(presentation, spec);
        return;
    }
    if (open_presentations().contains(presentation))
        dismiss(presentation);
    if (const auto* alert = std::get_if<present::Alert>(&spec.value))
        show_alert_over(presentation, widget, *alert);
    else
        show_prompt_over(presentation, widget, std::get<present::Prompt>(spec.value));
}

void Gtk::dismiss(std::uint64_t presentation)
{
    auto& open = open_presentations();
    auto it = open.find(presentation);
    if (it == open.end())
        return;
    Open entry = it->second;
    open.erase(it);
    close(entry);
}

std::optional<PresentedWindow> presented_window(std::uint64_t presentation)
{
    auto& open = open_presentations();
    auto it = open.find(presentation);
    if (it == open.end())
        return std::nullopt;
    return PresentedWindow { it->second.object, it->second.window, it->second.host };
}

} // namespace zub_toolkit_gtk
