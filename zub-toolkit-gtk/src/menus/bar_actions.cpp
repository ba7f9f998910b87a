// The menu bar's state and the application's actions behind its entries.

#include "menus/bar_actions.hpp"

namespace zub_toolkit_gtk::bar {

using namespace detail;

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

GSimpleAction* add_action(Gtk::State& st, const std::string& name, const GVariantType* param, GVariant* state)
{
    auto action = zub_base::adopt_object(state ? g_simple_action_new_stateful(name.c_str(), param, state)
                                               : g_simple_action_new(name.c_str(), param));
    g_action_map_add_action(G_ACTION_MAP(st.application), G_ACTION(action.get()));
    menus(st).actions.insert(name);
    return action.get(); // the application keeps it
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

} // namespace zub_toolkit_gtk::bar
