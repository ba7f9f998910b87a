#pragma once

// The keys of the bar's entries, as accelerators of the application.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <zub_spec/menu.hpp>

#include "internal.hpp"

namespace zub_toolkit_gtk::bar {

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

    // Action → its accelerators, the shown one first.
    std::map<std::string, std::vector<std::string>> resolve() const;
};

// Adds the keys of `shortcut` for `action` to the plan.
void plan_shortcut(AccelPlan& plan, const std::string& action, const std::optional<zub_spec::Shortcut>& shortcut,
                   AccelPlan::Kind kind);
// The role's own key, as GTK's desktop has it.
std::optional<zub_spec::Shortcut> role_default_shortcut(zub_spec::MenuBarRole role);

} // namespace zub_toolkit_gtk::bar
