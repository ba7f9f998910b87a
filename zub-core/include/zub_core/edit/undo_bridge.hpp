#pragma once

// Connects one undo stack to the window's Undo and Redo commands: they run
// the stack, and what the native entries show follows its four signals.
// Run it on the thread that owns the stack and the tree, inside the scope
// that should own the bridge.

#include <zub_model/undo.hpp>

namespace zub_core {

void install_undo(zub_model::UndoStack stack);

} // namespace zub_core
