#pragma once

// Which nodes handle keyboard input, and which of those want typed text, so a
// native view only turns key presses into events for nodes that use them.
// Per thread; used on the main thread.

#include <cstdint>
#include <string_view>

#include <zub_spec/node.hpp>

namespace zub_spec::keys {

// Answers whether the node was newly added.
bool mark(NodeId node);
void mark_text(NodeId node);
bool handled(NodeId node);
// True only for a node marked for text that also handles keys.
bool text(NodeId node);
// Called by the engine when it releases a node.
void forget(NodeId node);

// Whether a text field keeps a navigation key for its own key handlers:
// only "Escape", "ArrowDown" and "ArrowUp" without modifiers, on a handled node.
bool field_claims(NodeId node, std::string_view key, std::uint8_t modifiers);

} // namespace zub_spec::keys
