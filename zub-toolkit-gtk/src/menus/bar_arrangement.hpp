#pragma once

// The menu bar's model as GTK shows it: the application menu first, a Window
// menu, Help last, with the backend's own texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/menu.hpp>

namespace zub_toolkit_gtk::bar {

// A text of the framework's own catalog, in the current language.
std::string core_text(std::string_view key);
zub_spec::MenuItem role_item(zub_spec::MenuBarRole role, std::string title, std::uint64_t action = 0);
// The bar the application asked for, arranged as GTK shows it.
std::vector<zub_spec::MenuItem> arrange(const std::string& name, std::vector<zub_spec::MenuItem> items);
// The same entries but for their enabled and checked states.
bool same_but_states(const std::vector<zub_spec::MenuItem>& a, const std::vector<zub_spec::MenuItem>& b);

} // namespace zub_toolkit_gtk::bar
