// Presentations: alerts and prompts as GtkMessageDialogs (with a check box
// under the message when they ask for one), open, folder and
// save panels through GtkFileChooserNative, each modal on the window it
// belongs to and stacked on a presentation already up there. The answer is
// one Presented event to no node; a presentation dismissed first answers nothing.

#include "present.hpp"

#include <map>

#include <zub_localization/lookup.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::PresentResult;
namespace present = zub_spec::present;

namespace {

struct Open {
    GObject* object = nullptr; // the dialog or the native chooser, one reference
    GtkWindow* window = nullptr; // what later presentations stack on (null for a native chooser)
    GtkWindow* host = nullptr;
};

std::map<std::uint64_t, Open>& open_presentations()
{
    thread_local std::map<std::uint64_t, Open> open;
    return open;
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
    if (GTK_IS_WINDOW(entry.object))
        gtk_window_destroy(GTK_WINDOW(entry.object));
    else if (GTK_IS_NATIVE_DIALOG(entry.object))
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.object));
    g_object_unref(entry.object);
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

// The filters' extensions, in filter order, as one filter; none when there are none.
void apply_filters(GtkFileChooser* chooser, const std::vector<present::FileFilter>& filters)
{
    GtkFileFilter* filter = gtk_file_filter_new();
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
    g_object_unref(filter);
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
            GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
            G_GNUC_END_IGNORE_DEPRECATIONS
            for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
                auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
                // Files without a local path (remote locations) are left out.
                if (char* path = g_file_get_path(file)) {
                    paths.emplace_back(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
            if (files)
                g_object_unref(files);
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

void Gtk::dismiss(std::uint64_t presentation)
{
    auto& open = open_presentations();
    auto it = open.find(presentation);
    if (it == open.end())
        return;
    Open entry = it->second;
    open.erase(it);
    if (GTK_IS_WINDOW(entry.object))
        gtk_window_destroy(GTK_WINDOW(entry.object));
    else if (GTK_IS_NATIVE_DIALOG(entry.object))
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(entry.object));
    g_object_unref(entry.object);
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
