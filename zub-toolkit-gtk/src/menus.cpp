// The menu bar: one GMenuModel for the application, one GAction per action
// id, accelerators through the application, the application menu as the first
// top-level menu, and the Undo and Edit entries following the edit and undo
// state.

#include "menus.hpp"
#include "menus/bar_actions.hpp"
#include "menus/bar_arrangement.hpp"
#include "menus/bar_keys.hpp"
#include "menus/bar_roles.hpp"
#include "state.hpp"
#include "window_keys.hpp"

#include <map>
#include <memory>

#include <zub_base/g_object.hpp>
#include <zub_core/system/system.hpp>
#include <zub_core/windows/windows.hpp>

namespace zub_toolkit_gtk {

using namespace detail;
using zub_spec::MenuBarRole;
using zub_spec::MenuItem;
using namespace bar;

namespace {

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

} // namespace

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
