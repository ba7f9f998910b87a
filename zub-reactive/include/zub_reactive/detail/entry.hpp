#pragma once

// The runtime's entry points used by the public templates. Each is one or a
// few short runtime steps; none calls application code with the runtime held.

#include <cstdint>
#include <source_location>

#include <zub_base/unique_function.hpp>
#include <zub_reactive/detail/cells.hpp>
#include <zub_reactive/keys.hpp>

namespace zub_reactive::detail {

// Nodes.
NodeKey create_signal_node(ScopeKey owner, CellRef cell, const std::source_location& site);
NodeKey create_memo_node(MemoFnRef compute, const std::source_location& site);
NodeKey create_reaction_node(SharedFn<void()> reaction, std::uint8_t cls, const std::source_location& site);
bool node_is_live(NodeKey key);

// Reads: the tracked fetch of a node's value cell (a new share, or none),
// a memo's refresh before its fetch, and the dependency step alone.
CellRef read_cell(NodeKey key);
CellRef read_memo_cell(NodeKey key);
// The same reads of a trivially copyable value, copied out by `copy` inside
// the step, with no share of the cell taken; false when the node is gone or
// its value is of another type than `type`.
using CopyOut = void (*)(const ValueCell& cell, void* out) noexcept;
bool copy_cell(NodeKey key, TypeId type, CopyOut copy, void* out);
bool copy_memo_cell(NodeKey key, TypeId type, CopyOut copy, void* out);
void track(NodeKey key);

// Writes: liveness, the write path and the scheduler call.
void write_check(NodeKey key, WriteOp& op);

// The observer stack.
void push_untracked();
void pop_observer() noexcept;
// Makes the node's owner current and pushes the node; false when the node
// or its owner scope is gone. `saved` receives the scope to restore.
bool enter_run(NodeKey key, ScopeKey& saved);
void leave_run(ScopeKey saved) noexcept;
bool register_run_cleanup(zub_base::UniqueFunction<void()>& f);

// Scopes.
ScopeKey root_scope();
ScopeKey current_scope();
ScopeKey swap_current_scope(ScopeKey scope);
void restore_current_scope(ScopeKey scope) noexcept;

// Batches.
void batch_enter();
void batch_leave();
void batch_leave_unwinding() noexcept;

} // namespace zub_reactive::detail
