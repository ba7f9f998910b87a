// The menu bar: one GMenuModel for the application, one GAction per action
// id, accelerators through the application, the application menu as the first
// top-level menu, and the Undo and Edit entries following the edit and undo
// state. Standard edit roles run on the focused widget when it can do them.

#include "menus.hpp"
#include "owned.hpp"
#include "state.hpp"
#include "window_keys.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>

#include <zub_base/g_object.hpp>
#include <zub_base/log.hpp>
#include <zub_core/menu/menu.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_localization/lookup.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;

namespace {

// The backend's own texts of the application menu.
constexpr std::array<zub_localization::CatalogEntry, 13> CATALOG { {
    { "en", "about_app = About { $app }\nsettings = Settings…\nquit_app = Quit { $app }\n" },
    { "ar", "about_app = حول { $app }\nsettings = الإعدادات…\nquit_app = إنهاء { $app }\n" },
    { "de", "about_app = Über { $app }\nsettings = Einstellungen…\nquit_app = { $app } beenden\n" },
    { "es", "about_app = Acerca de { $app }\nsettings = Ajustes…\nquit_app = Salir de { $app }\n" },
    { "fr", "about_app = À propos de { $app }\nsettings = Réglages…\nquit_app = Quitter { $app }\n" },
    { "ja", "about_app = { $app }について\nsettings = 設定…\nquit_app = { $app }を終了\n" },
    { "zh", "about_app = 关于{ $app }\nsettings = 设置…\nquit_app = 退出{ $app }\n" },
    { "hi", "about_app = { $app } का परिचय\nsettings = सेटिंग्स…\nquit_app = { $app } से बाहर निकलें\n" },
    { "id", "about_app = Tentang { $app }\nsettings = Pengaturan…\nquit_app = Keluar dari { $app }\n" },
    { "it", "about_app = Informazioni su { $app }\nsettings = Impostazioni…\nquit_app = Esci da { $app }\n" },
    { "ko", "about_app = { $app } 정보\nsettings = 설정…\nquit_app = { $app } 종료\n" },
    { "pt-BR", "about_app = Sobre o { $app }\nsettings = Ajustes…\nquit_app = Encerrar { $app }\n" },
    { "ru", "about_app = О программе { $app }\nsettings = Настройки…\nquit_app = Завершить { $app }\n" },
} };
const zub_localization::CatalogScope SCOPE { "zub_toolkit_gtk", "en", CATALOG };

std::string text(std::string_view key, const std::string* app = nullptr)
{
    zub_localization::FArgs args;
    // Filled in place: GCC takes a moved argument's other alternatives for unset.
    if (app) {
        auto& arg = args.emplace_back();
        arg.first = "app";
        arg.second.kind = zub_localization::FArg::Text { *app };
    }
    return zub_localization::strip_isolates(
        zub_localization::format_catalog(SCOPE, zub_localization::locale().peek(), key, args));
}

std::string core_text(std::string_view key)
{
    return zub_localization::strip_isolates(zub_localization::format_in(zub_localization::locale().peek(), key, {}));
}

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

const char* role_action(MenuBarRole role)
{
    for (const auto& r : ROLE_ACTIONS)
        if (r.role == role)
            return r.name;
    return nullptr;
}

struct MenuState {
    GtkApplication* application = nullptr; // whose actions these are
    std::vector<MenuItem> items; // as the application gave them, for rebuilding
    bool installed = false;
    std::set<std::string> actions; // names added to the application
    zub_spec::UndoState undo;
    zub_spec::EditState edit;
    std::map<std::string, std::vector<std::string>> accels; // action → accelerators, as bound, the shown one first
    // The application's bar, which it owns. An open window copies the model it
    // finds when it shows its bar and never looks again, so a new bar is
    // poured into this one instead of replacing it.
    GMenu* bar = nullptr;
    // GTK builds every menu of a shown bar, entry by entry, the moment the bar
    // gets its model. Until the window's first frames are out the bar holds
    // its titles over empty menus, each here with the menu it stands for.
    bool holding = true;
    std::vector<std::pair<zub_base::GObjectRef<GMenu>, zub_base::GObjectRef<GMenuModel>>> held;
};

MenuState& menus()
{
    thread_local MenuState s;
    return s;
}

// The state of this backend's application; a new application starts afresh.
MenuState& menus(Gtk::State& st)
{
    MenuState& s = menus();
    if (s.application != st.application) {
        s = MenuState {};
        s.application = st.application;
    }
    return s;
}

GtkWidget* focus_widget(Gtk::State& st)
{
    GtkWindow* window = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    if (!window && st.main)
        window = st.main->window;
    return window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
}

bool is_text_editor(GtkWidget* w)
{
    return w && (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w));
}

bool is_selectable_label(GtkWidget* w)
{
    return w && GTK_IS_LABEL(w) && gtk_label_get_selectable(GTK_LABEL(w));
}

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

GSimpleAction* lookup(Gtk::State& st, const char* name)
{
    if (!st.application)
        return nullptr;
    GAction* a = g_action_map_lookup_action(G_ACTION_MAP(st.application), name);
    return a && G_IS_SIMPLE_ACTION(a) ? G_SIMPLE_ACTION(a) : nullptr;
}

void set_enabled(Gtk::State& st, const char* name, bool on)
{
    if (GSimpleAction* a = lookup(st, name))
        g_simple_action_set_enabled(a, on);
}

void run_role(Gtk::State& st, MenuBarRole role);

GSimpleAction* add_action(Gtk::State& st, const std::string& name, const GVariantType* param, GVariant* state)
{
    auto action = zub_base::adopt_object(state ? g_simple_action_new_stateful(name.c_str(), param, state)
                                               : g_simple_action_new(name.c_str(), param));
    g_action_map_add_action(G_ACTION_MAP(st.application), G_ACTION(action.get()));
    menus(st).actions.insert(name);
    return action.get(); // the application keeps it
}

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

// One action per action id; a checked item's action carries its state.
std::string ensure_id_action(Gtk::State& st, std::uint64_t id, std::optional<bool> checked)
{
    std::string name = "zub-" + std::to_string(id);
    if (GSimpleAction* existing = lookup(st, name.c_str())) {
        bool stateful = g_action_get_state_type(G_ACTION(existing)) != nullptr;
        if (stateful == checked.has_value()) {
            if (checked)
                g_simple_action_set_state(existing, g_variant_new_boolean(*checked));
            return name;
        }
        g_action_map_remove_action(G_ACTION_MAP(st.application), name.c_str());
    }
    GSimpleAction* a = add_action(st, name, nullptr, checked ? g_variant_new_boolean(*checked) : nullptr);
    // The engine owns a checked item's state: a pick reports and changes nothing here.
    connect<void(GSimpleAction*, GVariant*)>(nullptr, a, "activate", [id](GSimpleAction*, GVariant*) {
        emit(zub_spec::NodeId::none(), zub_spec::events::MenuCommand { id });
    });
    return name;
}

struct Binding {
    std::string action;
    std::string accel;
    guint keyval = 0;
    GdkModifierType mods {};
};

// Accelerators: the items' own shortcuts first, in menu order, then the roles'
// defaults, then the items' further keys; a combination already taken is not
// bound a second time. The first accelerator of an action is the one menus show.
struct AccelPlan {
    enum class Kind : std::uint8_t { Own, Default, Also };
    std::vector<Binding> own;
    std::vector<Binding> defaults;
    std::vector<Binding> also;
    // The actions of entries without a role, and of their further keys.
    std::set<std::string> window_commands;

    std::map<std::string, std::vector<std::string>> resolve() const
    {
        std::map<std::string, std::vector<std::string>> out;
        std::set<std::pair<guint, guint>> taken;
        auto place = [&](const Binding& b, Kind kind) {
            if (kind != Kind::Also && out.contains(b.action))
                return;
            auto k = std::make_pair(b.keyval, static_cast<guint>(b.mods));
            if (taken.contains(k)) {
                ZUB_DEBUG(LOG_TARGET, "gtk: {} is already bound; {} {} gets none", b.accel, kind == Kind::Default ? "the role of" : "",
                          b.action);
                return;
            }
            taken.insert(k);
            out[b.action].push_back(b.accel);
        };
        for (const auto& b : own)
            place(b, Kind::Own);
        for (const auto& b : defaults)
            place(b, Kind::Default);
        for (const auto& b : also)
            place(b, Kind::Also);
        return out;
    }
};

// What the key that types `keyval` sends with Shift held, on the keyboard's
// own layout; none for a letter, whose case GTK matches itself.
std::optional<guint> shifted_keyval(guint keyval)
{
    if (gdk_keyval_to_upper(keyval) != gdk_keyval_to_lower(keyval))
        return std::nullopt;
    GdkDisplay* display = gdk_display_get_default();
    zub_base::GFreed<GdkKeymapKey> keys;
    int n = 0;
    if (!display || !gdk_display_map_keyval(display, keyval, zub_base::out(keys), &n))
        return std::nullopt;
    std::optional<guint> found;
    for (int i = 0; i < n && !found; ++i) {
        if (keys.get()[i].level != 0)
            continue;
        guint shifted = 0;
        if (gdk_display_translate_key(display, keys.get()[i].keycode, GDK_SHIFT_MASK, keys.get()[i].group, &shifted,
                                      nullptr, nullptr, nullptr)
            && shifted != 0 && shifted != keyval)
            found = shifted;
    }
    return found;
}

void plan_shortcut(AccelPlan& plan, const std::string& action, const std::optional<zub_spec::Shortcut>& shortcut,
                   AccelPlan::Kind kind)
{
    if (!shortcut)
        return;
    auto keys = shortcut_keys(*shortcut);
    if (!keys)
        return;
    auto binding = [&](guint keyval) {
        zub_base::OwnedString accel(gtk_accelerator_name(keyval, keys->second));
        return Binding { action, accel ? accel.get() : "", keyval, keys->second };
    };
    Binding b = binding(keys->first);
    switch (kind) {
    case AccelPlan::Kind::Own: plan.own.push_back(std::move(b)); break;
    case AccelPlan::Kind::Default: plan.defaults.push_back(std::move(b)); break;
    case AccelPlan::Kind::Also: plan.also.push_back(std::move(b)); break;
    }
    // With Shift the keyboard sends the key's shifted symbol (Shift+] is
    // braceright on a US layout), which the accelerator of the plain one never matches.
    if ((keys->second & GDK_SHIFT_MASK) != 0)
        if (auto shifted = shifted_keyval(keys->first))
            plan.also.push_back(binding(*shifted));
}

// The standard Close keeps its GTK key, Shift+Ctrl+W, so that Ctrl+W stays
// free for an application's own command (a browser's Close Tab).
std::optional<zub_spec::Shortcut> role_default_shortcut(MenuBarRole role)
{
    auto shortcut = zub_spec::role_defaults(role).shortcut;
    if (role == MenuBarRole::Close && shortcut)
        shortcut->shift = true;
    return shortcut;
}

class Builder {
public:
    Builder(Gtk::State& st, AccelPlan& plan) : m_st(st), m_plan(plan) { }

    // The bar holds its menus directly, without sections.
    GMenu* bar(const std::vector<MenuItem>& menus)
    {
        GMenu* out = g_menu_new();
        for (const auto& entry : menus) {
            if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
                auto child = zub_base::adopt_object(menu(sub->children));
                g_menu_append_submenu(out, sub->title.c_str(), G_MENU_MODEL(child.get()));
            }
        }
        return out;
    }

    // Separators split a GTK menu into sections.
    GMenu* menu(const std::vector<MenuItem>& items)
    {
        GMenu* out = g_menu_new();
        auto section = zub_base::adopt_object(g_menu_new());
        auto flush = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
                g_menu_append_section(out, nullptr, G_MENU_MODEL(section.get()));
            section.reset(g_menu_new());
        };
        for (const auto& entry : items) {
            if (std::holds_alternative<MenuItem::Separator>(entry.value)) {
                flush();
            } else if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
                auto child = zub_base::adopt_object(menu(sub->children));
                g_menu_append_submenu(section.get(), sub->title.c_str(), G_MENU_MODEL(child.get()));
            } else {
                append_item(section.get(), std::get<MenuItem::Item>(entry.value));
            }
        }
        flush();
        return out;
    }

private:
    void append_item(GMenu* section, const MenuItem::Item& item)
    {
        auto resolved = zub_spec::resolve(item);
        std::string title = resolved.title;
        std::string action;
        bool enabled = item.enabled;
        if (item.role == MenuBarRole::Undo && !menus().undo.undo_title.empty() && item.title.empty())
            title += " " + menus().undo.undo_title;
        if (item.role == MenuBarRole::Redo && !menus().undo.redo_title.empty() && item.title.empty())
            title += " " + menus().undo.redo_title;
        if (resolved.sends_action != 0 && m_st.application) {
            action = ensure_id_action(m_st, resolved.sends_action, item.checked);
            set_enabled(m_st, action.c_str(), enabled);
        } else if (item.role && m_st.application && resolved.sends_action == 0) {
            if (const char* name = role_action(*item.role))
                action = name;
        }
        auto mi = zub_base::adopt_object(g_menu_item_new(title.c_str(), action.empty() ? nullptr : ("app." + action).c_str()));
        if (!action.empty() && !item.role)
            m_plan.window_commands.insert(action);
        if (!action.empty()) {
            if (item.shortcut)
                plan_shortcut(m_plan, action, item.shortcut, AccelPlan::Kind::Own);
            else if (item.role)
                plan_shortcut(m_plan, action, role_default_shortcut(*item.role), AccelPlan::Kind::Default);
            for (const auto& also : item.also_shortcuts)
                plan_shortcut(m_plan, action, also, AccelPlan::Kind::Also);
        }
        // A disabled action's key is not taken: GTK hands it on to the focused widget.
        for (const auto& command : item.key_commands)
            if (command.action != 0 && m_st.application) {
                std::string own = ensure_id_action(m_st, command.action, std::nullopt);
                set_enabled(m_st, own.c_str(), command.enabled);
                plan_shortcut(m_plan, own, command.shortcut, AccelPlan::Kind::Also);
                m_plan.window_commands.insert(own);
            }
        g_menu_append_item(section, mi.get());
    }

    Gtk::State& m_st;
    AccelPlan& m_plan;
};

// Takes out every item of the role (at any depth) and answers the first;
// emptied submenus and dangling separators go as well.
std::optional<MenuItem> extract_app_role(std::vector<MenuItem>& items, MenuBarRole role)
{
    std::optional<MenuItem> found;
    std::vector<MenuItem> kept;
    for (auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value); item && item->role == role) {
            if (!found)
                found = entry;
            continue;
        }
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            auto inner = extract_app_role(sub->children, role);
            if (!found && inner)
                found = std::move(inner);
            if (sub->children.empty())
                continue;
        }
        kept.push_back(std::move(entry));
    }
    std::vector<MenuItem> clean;
    for (auto& entry : kept) {
        bool separator = std::holds_alternative<MenuItem::Separator>(entry.value);
        if (separator && (clean.empty() || std::holds_alternative<MenuItem::Separator>(clean.back().value)))
            continue;
        clean.push_back(std::move(entry));
    }
    while (!clean.empty() && std::holds_alternative<MenuItem::Separator>(clean.back().value))
        clean.pop_back();
    items = std::move(clean);
    return found;
}

bool model_has_role(const std::vector<MenuItem>& items, MenuBarRole role)
{
    for (const auto& entry : items) {
        if (auto* item = std::get_if<MenuItem::Item>(&entry.value); item && item->role == role)
            return true;
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value); sub && model_has_role(sub->children, role))
            return true;
    }
    return false;
}

MenuItem role_item(MenuBarRole role, std::string title, std::uint64_t action = 0)
{
    MenuItem::Item item;
    item.title = std::move(title);
    item.role = role;
    item.action = action;
    return { std::move(item) };
}

// About, Check for Updates, Settings and Quit under the application's name.
MenuItem application_menu(const std::string& name, std::optional<MenuItem> about, std::optional<MenuItem> check,
                          std::optional<MenuItem> settings, std::optional<MenuItem> quit)
{
    std::vector<MenuItem> children;
    if (!about)
        about = role_item(MenuBarRole::About, {});
    // The registered About window stands in for an item without an action;
    // without one either, GTK's own about dialog opens.
    if (auto* item = std::get_if<MenuItem::Item>(&about->value)) {
        item->title = text("about_app", &name);
        if (item->action == 0)
            item->action = zub_core::windows::about_action_id();
    }
    children.push_back(*about);
    std::uint64_t updates = zub_core::windows::check_for_updates_action_id();
    if (!check && updates != 0) {
        check = role_item(MenuBarRole::CheckForUpdates, core_text("zub_check_for_updates"), updates);
    }
    if (check) {
        if (auto* item = std::get_if<MenuItem::Item>(&check->value); item && item->action == 0)
            item->action = updates;
        children.push_back(*check);
    }
    if (settings) {
        children.push_back(MenuItem::separator());
        if (auto* item = std::get_if<MenuItem::Item>(&settings->value))
            item->title = text("settings");
        children.push_back(*settings);
    }
    children.push_back(MenuItem::separator());
    if (!quit)
        quit = role_item(MenuBarRole::Quit, {});
    if (auto* item = std::get_if<MenuItem::Item>(&quit->value))
        item->title = text("quit_app", &name);
    children.push_back(*quit);
    return MenuItem::submenu(name, std::move(children));
}

MenuItem window_menu()
{
    std::vector<MenuItem> children;
    children.push_back(role_item(MenuBarRole::Minimize, core_text("zub_minimize")));
    MenuItem::Item zoom;
    zoom.title = core_text("zub_zoom");
    children.push_back({ zoom });
    children.push_back(MenuItem::separator());
    MenuItem::Item front;
    front.title = core_text("zub_bring_all_front");
    children.push_back({ front });
    return MenuItem::submenu(core_text("zub_window"), std::move(children));
}

GtkWidget* menu_bar_of(GtkWidget* w)
{
    if (GTK_IS_POPOVER_MENU_BAR(w))
        return w;
    for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = menu_bar_of(c))
            return found;
    return nullptr;
}

} // namespace

void mirror_menu_bar(GtkWindow* window)
{
    GtkWidget* bar = window ? menu_bar_of(GTK_WIDGET(window)) : nullptr;
    if (!bar)
        return;
    // The bar is GTK's, not laid out by the framework: it is told the language's direction itself.
    bool rtl = zub_core::layout_direction() == zub_core::LayoutDirection::RightToLeft;
    gtk_widget_set_direction(bar, rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

namespace {

void install(Gtk::State& st, GMenu* bar, const AccelPlan& plan)
{
    auto& ms = menus(st);
    // The application's one bar, whose model each window copied when it
    // showed its bar and never looks up again: a new bar is poured into it.
    // An application without it is a new one (perhaps at a freed one's
    // address), whose keys are all still to be bound.
    if (!ms.bar || gtk_application_get_menubar(st.application) != G_MENU_MODEL(ms.bar)) {
        // The application holds the bar; ms.bar only points at it.
        auto bar = zub_base::adopt_object(g_menu_new());
        gtk_application_set_menubar(st.application, G_MENU_MODEL(bar.get()));
        ms.bar = bar.get();
        ms.accels.clear();
    }
    // Only the keys that changed are set again: the drawn bar's entries trip
    // over accelerators changed under them, and most rebuilds (a new title, a
    // language) keep every key.
    // Those that change are all cleared first, so that a key moving from one
    // action to another is not taken from its new owner.
    auto resolved = plan.resolve();
    auto kept = [&](const std::string& action) {
        auto before = ms.accels.find(action);
        auto after = resolved.find(action);
        return before != ms.accels.end() && after != resolved.end() && before->second == after->second;
    };
    for (const auto& [action, accels] : ms.accels)
        if (!kept(action)) {
            const char* none[] = { nullptr };
            gtk_application_set_accels_for_action(st.application, ("app." + action).c_str(), none);
        }
    for (const auto& [action, accels] : resolved) {
        if (kept(action))
            continue;
        std::vector<const char*> names;
        for (const auto& accel : accels)
            names.push_back(accel.c_str());
        names.push_back(nullptr);
        gtk_application_set_accels_for_action(st.application, ("app." + action).c_str(), names.data());
    }
    set_auxiliary_keys(resolved, plan.window_commands);
    ms.accels = std::move(resolved);
    g_menu_remove_all(ms.bar);
    ms.held.clear();
    for (int i = 0; i < g_menu_model_get_n_items(G_MENU_MODEL(bar)); ++i) {
        auto item = zub_base::adopt_object(g_menu_item_new_from_model(G_MENU_MODEL(bar), i));
        if (ms.holding)
            if (auto menu
                = zub_base::adopt_object(g_menu_model_get_item_link(G_MENU_MODEL(bar), i, G_MENU_LINK_SUBMENU))) {
                auto empty = zub_base::adopt_object(g_menu_new());
                g_menu_item_set_submenu(item.get(), G_MENU_MODEL(empty.get()));
                ms.held.emplace_back(std::move(empty), std::move(menu));
            }
        g_menu_append_item(ms.bar, item.get());
    }
    for (auto& rec : st.windows)
        if (GTK_IS_APPLICATION_WINDOW(rec->window) && !rec->auxiliary) {
            gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(rec->window), TRUE);
            mirror_menu_bar(rec->window);
        }
    ms.installed = true;
}

// The held menus get their entries; the bar holds nothing back from then on.
void complete(MenuState& ms)
{
    ms.holding = false;
    for (auto& [empty, menu] : std::exchange(ms.held, {}))
        for (int i = 0; i < g_menu_model_get_n_items(menu.get()); ++i) {
            auto item = zub_base::adopt_object(g_menu_item_new_from_model(menu.get(), i));
            g_menu_append_item(empty.get(), item.get());
        }
}

// The bar the application asked for, arranged as GTK shows it.
std::vector<MenuItem> arrange(const std::string& name, std::vector<MenuItem> items)
{
    auto about = extract_app_role(items, MenuBarRole::About);
    auto check = extract_app_role(items, MenuBarRole::CheckForUpdates);
    auto settings = extract_app_role(items, MenuBarRole::Settings);
    auto quit = extract_app_role(items, MenuBarRole::Quit);
    std::vector<MenuItem> bar;
    bar.push_back(application_menu(name, about, check, settings, quit));
    auto arranged = zub_core::menu::standard_menu_bar_for(0, std::move(items));
    std::optional<MenuItem> help;
    std::string help_title = core_text("zub_help");
    for (auto& entry : arranged) {
        if (auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            if (sub->children.empty())
                continue;
            // The submenu's role byte 5 names the Help slot.
            bool help_role = sub->role && static_cast<std::uint8_t>(*sub->role) == 5;
            if (help_role || sub->title == help_title) {
                help = std::move(entry);
                continue;
            }
            bar.push_back(std::move(entry));
        } else {
            // A loose top-level entry gets an untitled menu of its own.
            bar.push_back(MenuItem::submenu({}, { std::move(entry) }));
        }
    }
    if (!model_has_role(bar, MenuBarRole::Minimize))
        bar.push_back(window_menu());
    if (help)
        bar.push_back(std::move(*help));
    return bar;
}

// The same entries but for their enabled and checked states.
bool same_but_states(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].value.index() != b[i].value.index())
            return false;
        if (const auto* x = std::get_if<MenuItem::Item>(&a[i].value)) {
            const auto& y = std::get<MenuItem::Item>(b[i].value);
            if (x->key_commands.size() != y.key_commands.size())
                return false;
            for (std::size_t k = 0; k < x->key_commands.size(); ++k)
                if (x->key_commands[k].shortcut != y.key_commands[k].shortcut
                    || x->key_commands[k].action != y.key_commands[k].action)
                    return false;
            if (x->title != y.title || x->id != y.id || x->shortcut != y.shortcut || x->also_shortcuts != y.also_shortcuts
                || x->icon != y.icon || x->action != y.action
                || x->role != y.role || x->checked.has_value() != y.checked.has_value())
                return false;
        } else if (const auto* x = std::get_if<MenuItem::Submenu>(&a[i].value)) {
            const auto& y = std::get<MenuItem::Submenu>(b[i].value);
            if (x->title != y.title || x->role != y.role || !same_but_states(x->children, y.children))
                return false;
        }
    }
    return true;
}

// Gives the entries' actions their enabled and checked states, as the builder does.
void apply_states(Gtk::State& st, const std::vector<MenuItem>& items)
{
    for (const auto& entry : items) {
        if (const auto* sub = std::get_if<MenuItem::Submenu>(&entry.value)) {
            apply_states(st, sub->children);
        } else if (const auto* item = std::get_if<MenuItem::Item>(&entry.value)) {
            auto resolved = zub_spec::resolve(*item);
            if (resolved.sends_action != 0 && st.application) {
                std::string action = ensure_id_action(st, resolved.sends_action, item->checked);
                set_enabled(st, action.c_str(), item->enabled);
            }
            for (const auto& command : item->key_commands)
                if (command.action != 0 && st.application)
                    set_enabled(st, ensure_id_action(st, command.action, std::nullopt).c_str(), command.enabled);
        }
    }
}

void rebuild(Gtk::State& st)
{
    auto& ms = menus(st);
    if (!st.application)
        return;
    ensure_role_actions(st);
    AccelPlan plan;
    Builder builder(st, plan);
    auto bar = zub_base::adopt_object(builder.bar(arrange(st.application_name, ms.items)));
    install(st, bar.get(), plan);
    refresh_edit_actions(st);
}

void run_role(Gtk::State& st, MenuBarRole role)
{
    GtkWidget* focus = focus_widget(st);
    GtkWindow* window = st.application ? gtk_application_get_active_window(st.application) : nullptr;
    auto native = [&](const char* action) {
        return focus && gtk_widget_activate_action(focus, action, nullptr) != FALSE;
    };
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

// The further key names a GTK accelerator can take.
std::optional<guint> named_keyval(std::string_view key)
{
    static constexpr std::array<std::pair<std::string_view, guint>, 6> NAMED { {
        { "ArrowLeft", GDK_KEY_Left },
        { "ArrowRight", GDK_KEY_Right },
        { "Home", GDK_KEY_Home },
        { "PageUp", GDK_KEY_Page_Up },
        { "PageDown", GDK_KEY_Page_Down },
        { "KeypadPlus", GDK_KEY_KP_Add },
    } };
    for (const auto& [name, keyval] : NAMED)
        if (name == key)
            return keyval;
    // F1 to F12.
    if (key.size() >= 2 && key.size() <= 3 && key.front() == 'F') {
        unsigned n = 0;
        for (char c : key.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n >= 1 && n <= 12 && key[1] != '0')
            return GDK_KEY_F1 + (n - 1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<guint, GdkModifierType>> detail::shortcut_keys(const zub_spec::Shortcut& shortcut)
{
    guint keyval = 0;
    const std::string& key = shortcut.key;
    if (key == "Tab")
        keyval = GDK_KEY_Tab;
    else if (key == "Enter" || key == "Return")
        keyval = GDK_KEY_Return;
    else if (key == "Space")
        keyval = GDK_KEY_space;
    else if (key == "Delete")
        keyval = GDK_KEY_Delete;
    else if (key == "Backspace")
        keyval = GDK_KEY_BackSpace;
    else if (key == "Escape")
        keyval = GDK_KEY_Escape;
    else if (auto named = named_keyval(key))
        keyval = *named;
    else if (auto c = zub_spec::key_equivalent(key))
        keyval = gdk_unicode_to_keyval(static_cast<guint32>(*c));
    if (keyval == 0 || (keyval & 0x01000000) != 0)
        return std::nullopt; // no key of that name
    guint mods = 0;
    if (shortcut.command)
        mods |= GDK_CONTROL_MASK;
    if (shortcut.shift)
        mods |= GDK_SHIFT_MASK;
    if (shortcut.option)
        mods |= GDK_ALT_MASK;
    if (shortcut.control)
        mods |= GDK_SUPER_MASK;
    return std::make_pair(gdk_keyval_to_lower(keyval), static_cast<GdkModifierType>(mods));
}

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

void install_default_menu(Gtk::State& st)
{
    auto& ms = menus(st);
    if (ms.installed || !st.application)
        return;
    std::vector<MenuItem> items;
    if (std::uint64_t id = zub_core::windows::new_window_action_id(); id != 0) {
        MenuItem::Item item;
        item.title = core_text("zub_new_window");
        item.action = id;
        item.shortcut = zub_spec::Shortcut::primary("n");
        items.push_back(MenuItem::submenu(core_text("zub_file"),
                                          { { item }, MenuItem::separator(),
                                            role_item(MenuBarRole::Close, core_text("zub_close")) }));
    }
    items.push_back(MenuItem::submenu(
        core_text("zub_edit"),
        { role_item(MenuBarRole::Undo, core_text("zub_undo")), role_item(MenuBarRole::Redo, core_text("zub_redo")),
          MenuItem::separator(), role_item(MenuBarRole::Cut, core_text("zub_cut")),
          role_item(MenuBarRole::Copy, core_text("zub_copy")), role_item(MenuBarRole::Paste, core_text("zub_paste")),
          role_item(MenuBarRole::SelectAll, core_text("zub_select_all")) }));
    ms.items = std::move(items);
    rebuild(st);
    ms.installed = false; // the application may still set its own
}

namespace {

// The start's burst of frames is over once the window has painted nothing for
// a moment and no page of the start is still loading; a window that keeps
// painting gets its menus a while after its first frame all the same, and a
// page that never finishes holds them back no longer than a few seconds (a
// menu shown outside the window, where its input cannot build them, is not
// left empty for long).
constexpr gint64 MENUS_AFTER_QUIET_US = 300'000;
constexpr gint64 MENUS_AT_LATEST_US = 1'500'000;
constexpr gint64 MENUS_HELD_AT_LATEST_US = 4'000'000;

int& start_holds()
{
    static int holds = 0;
    return holds;
}

struct StartFrames {
    GtkApplication* application = nullptr;
    gint64 first = 0;
    gint64 last = 0;
};

// The held menus of that application, if it still holds them.
void complete_held(GtkApplication* application)
{
    MenuState& ms = menus();
    if (ms.application == application && ms.holding)
        complete(ms);
}

void complete_when_quiet(const std::shared_ptr<StartFrames>& frames, gint64 wait_us)
{
    add_timeout(static_cast<std::uint64_t>(wait_us / 1000) + 1, [frames] {
        auto wait = detail::menus_wait(frames->first, frames->last, g_get_monotonic_time(), start_holds() > 0);
        if (!wait)
            complete_held(frames->application);
        else if (menus().holding)
            complete_when_quiet(frames, *wait);
    });
}

} // namespace

std::optional<gint64> detail::menus_wait(gint64 first, gint64 last, gint64 now, bool held)
{
    gint64 quiet = MENUS_AFTER_QUIET_US - (now - last);
    gint64 latest = (held ? MENUS_HELD_AT_LATEST_US : MENUS_AT_LATEST_US) - (now - first);
    if ((quiet <= 0 && !held) || latest <= 0)
        return std::nullopt;
    // A held start looks again a quiet spell later: its page's frames come after the hold ends.
    return std::min(quiet > 0 ? quiet : MENUS_AFTER_QUIET_US, latest);
}

StartHold::StartHold() { ++start_holds(); }

StartHold::~StartHold() { --start_holds(); }

void complete_menu_bar(Gtk::State& st)
{
    auto& ms = menus(st);
    if (ms.holding)
        complete(ms);
}

void complete_menu_bar()
{
    auto& ms = menus();
    if (ms.holding)
        complete(ms);
}

void complete_menu_bar_on_input(Gtk::State& st, GtkWindow* window)
{
    if (!menus(st).holding)
        return;
    // Before GTK handles the key or the press: the bar's menu it opens is whole.
    GtkEventController* input = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
    connect_with<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
        input, "event", GConnectFlags {}, [application = st.application](GtkEventControllerLegacy*, GdkEvent* event) {
            GdkEventType type = gdk_event_get_event_type(event);
            if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
                complete_held(application);
            return gboolean { FALSE };
        });
    gtk_widget_add_controller(GTK_WIDGET(window), input);
}

void complete_menu_bar_after_start(Gtk::State& st, GtkWindow* window)
{
    auto& ms = menus(st);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    if (!ms.holding || !clock) {
        complete_menu_bar(st);
        return;
    }
    auto frames = std::make_shared<StartFrames>();
    frames->application = st.application;
    connect_with<void(GdkFrameClock*)>(clock, "after-paint", GConnectFlags {}, [frames](GdkFrameClock*) {
        if (!menus().holding)
            return;
        frames->last = g_get_monotonic_time();
        if (frames->first == 0) {
            frames->first = frames->last;
            complete_when_quiet(frames, MENUS_AFTER_QUIET_US);
        }
    });
}

GMenu* build_menu(Gtk::State& st, const std::vector<MenuItem>& items)
{
    if (st.application)
        ensure_role_actions(st);
    AccelPlan unused; // only the bar binds accelerators
    Builder builder(st, unused);
    return builder.menu(items);
}

std::map<std::string, std::string> bound_accels()
{
    std::map<std::string, std::string> shown;
    for (const auto& [action, accels] : menus().accels)
        if (!accels.empty())
            shown[action] = accels.front();
    return shown;
}

void Gtk::set_app_menu(const std::vector<MenuItem>& menu_bar)
{
    auto& ms = menus(*m);
    // Only states changed: the menu model and its accelerators stay as they
    // are, and an open menu is not torn down under the pointer.
    if (ms.installed && m->application && same_but_states(ms.items, menu_bar)) {
        ms.items = menu_bar;
        apply_states(*m, ms.items);
        refresh_edit_actions(*m);
        return;
    }
    ms.items = menu_bar;
    rebuild(*m);
}

void Gtk::set_undo_state(const zub_spec::UndoState& state)
{
    auto& ms = menus(*m);
    bool retitle = state.undo_title != ms.undo.undo_title || state.redo_title != ms.undo.redo_title;
    ms.undo = state;
    if (retitle && ms.installed)
        rebuild(*m);
    else
        refresh_edit_actions(*m);
}

void Gtk::set_edit_state(zub_spec::EditState state)
{
    menus(*m).edit = state;
    refresh_edit_actions(*m);
}

} // namespace zub_toolkit_gtk
