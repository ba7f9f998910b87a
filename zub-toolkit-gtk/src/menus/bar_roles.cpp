// The standard roles of the bar's entries: the backend's own actions for
// them, run on the focused widget when it can do them, and their enabled
// state following the focus and the edit and undo state.

#include "menus/bar_roles.hpp"

#include "menus.hpp"
#include "menus/bar_actions.hpp"

#include <array>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;

namespace bar {

namespace {

// Actions the backend performs itself, by role.
struct RoleAction {
    MenuBarRole role;
    const char* name;
};
constexpr std::array<RoleAction, 12> ROLE_ACTIONS { {
    { MenuBarRole::Cut, "zub-cut" },
    { MenuBarRole::Copy, "zub-copy" },
    { MenuBarRole::Paste, "zub-paste" },
    { MenuBarRole::SelectAll, "zub-select-all" },
    { MenuBarRole::Undo, "zub-undo" },
    { MenuBarRole::Redo, "zub-redo" },
    { MenuBarRole::Delete, "zub-delete" },
    { MenuBarRole::About, "zub-about" },
    { MenuBarRole::Quit, "zub-quit" },
    { MenuBarRole::Minimize, "zub-minimize" },
    { MenuBarRole::Close, "zub-close" },
    { MenuBarRole::FullScreen, "zub-fullscreen" },
} };
constexpr const char* ZOOM_ACTION = "zub-zoom";
constexpr const char* FRONT_ACTION = "zub-front";

} // namespace

const char* role_action(MenuBarRole role)
{
    for (const auto& r : ROLE_ACTIONS)
        if (r.role == role)
            return r.name;
    return nullptr;
}

namespace {

GtkWidget* focus_widget(Gtk::State& st)
{
    GtkWindow* window = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    if (!window && st.main)
        window = st.main->window;
    return window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
}

bool is_text_editor(GtkWidget* w) { return w && (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w)); }

bool is_selectable_label(GtkWidget* w) { return w && GTK_IS_LABEL(w) && gtk_label_get_selectable(GTK_LABEL(w)); }

bool has_selection(GtkWidget* w)
{
    if (GTK_IS_EDITABLE(w)) {
        int start = 0, end = 0;
        return gtk_editable_get_selection_bounds(GTK_EDITABLE(w), &start, &end) != FALSE;
    }
    if (GTK_IS_TEXT_VIEW(w))
        return gtk_text_buffer_get_has_selection(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w))) != FALSE;
    if (GTK_IS_LABEL(w)) {
        int start = 0, end = 0;
        return gtk_label_get_selection_bounds(GTK_LABEL(w), &start, &end) != FALSE;
    }
    return false;
}

bool clipboard_offers_something()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return false;
    GdkContentFormats* formats = gdk_clipboard_get_formats(gdk_display_get_clipboard(display));
    gsize n_types = 0, n_mimes = 0;
    gdk_content_formats_get_gtypes(formats, &n_types);
    gdk_content_formats_get_mime_types(formats, &n_mimes);
    return n_types + n_mimes > 0;
}

void run_role(Gtk::State& st, MenuBarRole role);

} // namespace

void ensure_role_actions(Gtk::State& st)
{
    if (menus(st).actions.contains(ROLE_ACTIONS[0].name))
        return;
    Gtk::State* state = &st;
    for (const auto& r : ROLE_ACTIONS) {
        GSimpleAction* a = add_action(st, r.name, nullptr, nullptr);
        MenuBarRole role = r.role;
        connect<void(GSimpleAction*, GVariant*)>(nullptr, a, "activate",
                                                 [state, role](GSimpleAction*, GVariant*) { run_role(*state, role); });
    }
    GSimpleAction* zoom = add_action(st, ZOOM_ACTION, nullptr, nullptr);
    connect<void(GSimpleAction*, GVariant*)>(nullptr, zoom, "activate", [state](GSimpleAction*, GVariant*) {
        if (GtkWindow* w = gtk_application_get_active_window(state->application)) {
            if (gtk_window_is_maximized(w))
                gtk_window_unmaximize(w);
            else
                gtk_window_maximize(w);
        }
    });
    GSimpleAction* front = add_action(st, FRONT_ACTION, nullptr, nullptr);
    connect<void(GSimpleAction*, GVariant*)>(nullptr, front, "activate", [state](GSimpleAction*, GVariant*) {
        for (auto& rec : state->windows)
            if (!rec->closed && gtk_widget_get_visible(GTK_WIDGET(rec->window)))
                gtk_window_present(rec->window);
    });
}

namespace {

void run_role(Gtk::State& st, MenuBarRole role)
{
    GtkWidget* focus = focus_widget(st);
    GtkWindow* window = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    auto native
        = [&](const char* action) { return focus && gtk_widget_activate_action(focus, action, nullptr) != FALSE; };
    using zub_spec::EditOp;
    auto edit = [&](EditOp op) { emit(zub_spec::NodeId::none(), zub_spec::events::EditCommand { op }); };
    bool editor = is_text_editor(focus);
    switch (role) {
    case MenuBarRole::Cut:
        if (!(editor && native("clipboard.cut")))
            edit(EditOp::Cut);
        break;
    case MenuBarRole::Copy:
        if (!((editor || is_selectable_label(focus)) && native("clipboard.copy")))
            edit(EditOp::Copy);
        break;
    case MenuBarRole::Paste:
        if (!(editor && native("clipboard.paste")))
            edit(EditOp::Paste);
        break;
    case MenuBarRole::SelectAll:
        if (!((editor || is_selectable_label(focus)) && native("selection.select-all")))
            edit(EditOp::SelectAll);
        break;
    case MenuBarRole::Undo:
    case MenuBarRole::Redo: {
        bool redo = role == MenuBarRole::Redo;
        // A text editor's own history wins while it has the focus.
        if (editor && native(redo ? "text.redo" : "text.undo"))
            break;
        if (!editor)
            emit(zub_spec::NodeId::none(), zub_spec::events::UndoRedo { redo });
        break;
    }
    case MenuBarRole::Delete:
        if (editor && GTK_IS_EDITABLE(focus))
            gtk_editable_delete_selection(GTK_EDITABLE(focus));
        break;
    case MenuBarRole::About: {
        gtk_show_about_dialog(window, "program-name", st.application_name.c_str(), nullptr);
        break;
    }
    case MenuBarRole::Quit:
        if (st.application)
            g_application_quit(G_APPLICATION(st.application));
        break;
    case MenuBarRole::Minimize:
        if (window)
            gtk_window_minimize(window);
        break;
    case MenuBarRole::Close:
        if (window)
            gtk_window_close(window);
        break;
    case MenuBarRole::FullScreen:
        if (window) {
            if (gtk_window_is_fullscreen(window))
                gtk_window_unfullscreen(window);
            else
                gtk_window_fullscreen(window);
        }
        break;
    default: break;
    }
    refresh_edit_actions(st);
}

} // namespace

} // namespace bar

using namespace bar;

void refresh_edit_actions(Gtk::State& st)
{
    auto& ms = menus(st);
    if (!st.application || !ms.actions.contains(ROLE_ACTIONS[0].name))
        return;
    GtkWidget* focus = focus_widget(st);
    bool editor = is_text_editor(focus);
    bool label = is_selectable_label(focus);
    bool offers = clipboard_offers_something();
    using ES = zub_spec::EditState;
    if (editor) {
        bool editable = !GTK_IS_EDITABLE(focus) || gtk_editable_get_editable(GTK_EDITABLE(focus));
        bool selected = has_selection(focus);
        set_enabled(st, "zub-cut", editable && selected);
        set_enabled(st, "zub-copy", selected);
        set_enabled(st, "zub-paste", editable && offers);
        set_enabled(st, "zub-select-all", true);
        set_enabled(st, "zub-delete", editable && selected);
        set_enabled(st, "zub-undo", true);
        set_enabled(st, "zub-redo", true);
        return;
    }
    set_enabled(st, "zub-cut", ms.edit.allows(ES::CUT));
    set_enabled(st, "zub-copy", label ? has_selection(focus) : ms.edit.allows(ES::COPY));
    set_enabled(st, "zub-paste", ms.edit.allows(ES::PASTE) && offers);
    set_enabled(st, "zub-select-all", label || ms.edit.allows(ES::SELECT_ALL));
    set_enabled(st, "zub-delete", false);
    set_enabled(st, "zub-undo", ms.undo.can_undo);
    set_enabled(st, "zub-redo", ms.undo.can_redo);
}

} // namespace zub_toolkit_gtk
