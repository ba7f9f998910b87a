#pragma once

// The standard Edit commands and Undo and Redo, whether picked from a menu
// or raised by the toolkit at the root node, end in one of two replaceable
// handlers. Each operation and direction has one permanent action id, so
// every menu that shows such an entry fires the same id. Also the inline
// search hosts of pages and the root node's route requests.

#include <cstdint>
#include <optional>
#include <string_view>

#include <zub_base/shared_function.hpp>
#include <zub_core/tree/node_key.hpp>
#include <zub_spec/input.hpp>

namespace zub_core {

using EditHandler = zub_base::SharedFunction<void(zub_spec::EditOp)>;
using UndoHandler = zub_base::SharedFunction<void(bool redo)>;

std::uint64_t edit_action_id(zub_spec::EditOp op);
std::uint64_t undo_action_id(bool redo);
// Run the installed handler in one batch; false when none is installed.
bool invoke_edit(zub_spec::EditOp op);
bool invoke_undo(bool redo);
void dispatch_edit_invoke(zub_spec::EditOp op);
void dispatch_undo_invoke(bool redo);
// Replaces the undo handler (the undo bridge fills it); an empty handler clears it.
void set_undo_handler(UndoHandler handler);

void handle_route_request(std::string_view route);

void register_search_host(tree::RNode host);
void unregister_search_host(tree::RNode host);
// The focused window's most recently registered host.
std::optional<tree::RNode> inline_search_host();
// The toolbar's search item first, else the focused window's inline host.
void focus_search();

} // namespace zub_core
