#pragma once

// Single calls on the thread's tree for accessibility and automation:
// announcements, the label the recorder names a node by, the node menu a
// chosen menu action came from, and the applications that open an address.
// Each borrows the tree once and catches up (pending events, deferred tasks)
// before it returns; the menu look-up reads a table of its own and borrows
// nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_spec/menu.hpp>
#include <zub_spec/node.hpp>
#include <zub_spec/shell.hpp>

namespace zub_core::tree {

// Medium priority; stops the process on a thread without a tree.
void announce(std::string_view text);
// High priority; stops the process on a thread without a tree.
void announce_urgent(std::string_view text);
// The node's accessibility label, else its probe text, else an inner none;
// the outer none means no tree is installed or the tree is in use.
std::optional<std::optional<std::string>> label_of(zub_spec::NodeId node);
// True for a secure text entry (also through its element's outer node);
// false without a free tree.
bool is_secure_field(zub_spec::NodeId node);
// The node whose context or button menu holds a menu action, and that menu's
// items as last built; none for an action of no node's menu. The recorder
// names a chosen item of such a menu by the node's element.
struct MenuOwner {
    zub_spec::NodeId node;
    std::vector<zub_spec::MenuItem> items;
};
std::optional<MenuOwner> menu_owner_of(std::uint64_t action);
// The applications that can open the address; stops the process on a thread without a tree.
std::vector<zub_spec::Application> application_handlers(std::string_view url);

} // namespace zub_core::tree
