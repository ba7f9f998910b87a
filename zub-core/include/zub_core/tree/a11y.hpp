#pragma once

// Single calls on the thread's tree for accessibility and automation:
// announcements, the label the recorder names a node by, and the
// applications that open an address. Each borrows the tree once and catches
// up (pending events, deferred tasks) before it returns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The applications that can open the address; stops the process on a thread without a tree.
std::vector<zub_spec::Application> application_handlers(std::string_view url);

} // namespace zub_core::tree
