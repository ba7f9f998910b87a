#pragma once

// The thread's installed tree and the short borrows through which everything
// reaches it. The end of every borrow is a catch-up point: events the toolkit
// raised while the tree was borrowed are pumped, and tasks posted meanwhile
// are run, before the caller goes on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <zub_base/result.hpp>
#include <zub_base/shared_function.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_core/tree/tree_ops.hpp>

namespace zub_core::tree {

namespace detail {
// Borrows the tree exclusively; stops the process when it is already
// borrowed or when no tree is installed.
TreeOps& borrow_tree();
// When the tree slot is free: borrows it (`borrowed` true) and answers the
// installed tree, or null when none is installed. When it is busy: null, and
// `borrowed` stays false.
TreeOps* try_borrow_tree(bool& borrowed);
void end_borrow();
// Pumps when events waited for the borrow to end, then runs deferred tasks.
void catch_up();

struct BorrowEnd {
    bool active = true;
    ~BorrowEnd()
    {
        if (active)
            end_borrow();
    }
    void finish()
    {
        active = false;
        end_borrow();
    }
};
} // namespace detail

// Takes ownership of the tree and makes it the thread's tree, dropping any earlier one.
void install_tree(std::unique_ptr<TreeOps> tree);
// Drops the tree and the queued events; deferred tasks stay queued.
void uninstall_tree();
// The reset before a new root is built on the same thread.
void prepare_remount();

// Runs `f` with the tree. Using the tree from inside a tree operation, or on a
// thread without a tree, stops the process.
template <class F>
decltype(auto) with_tree(F&& f)
{
    TreeOps& tree = detail::borrow_tree();
    detail::BorrowEnd end;
    if constexpr (std::is_void_v<std::invoke_result_t<F, TreeOps&>>) {
        std::forward<F>(f)(tree);
        end.finish();
        detail::catch_up();
    } else {
        auto result = std::forward<F>(f)(tree);
        end.finish();
        detail::catch_up();
        return result;
    }
}

// Like with_tree, but none (false for a closure without a result) when the
// tree is borrowed or none is installed.
template <class F>
auto try_with_tree(F&& f)
{
    using R = std::invoke_result_t<F, TreeOps&>;
    bool borrowed = false;
    TreeOps* tree = detail::try_borrow_tree(borrowed);
    if constexpr (std::is_void_v<R>) {
        if (!tree) {
            if (borrowed)
                detail::end_borrow();
            return false;
        }
        detail::BorrowEnd end;
        std::forward<F>(f)(*tree);
        end.finish();
        detail::catch_up();
        return true;
    } else {
        if (!tree) {
            if (borrowed)
                detail::end_borrow();
            return std::optional<R> {};
        }
        detail::BorrowEnd end;
        std::optional<R> result { std::forward<F>(f)(*tree) };
        end.finish();
        detail::catch_up();
        return result;
    }
}

// Like try_with_tree without the catch-up: for the pump's own steps and the
// services it calls, where a nested pump must not start.
template <class F>
auto with_tree_if_free(F&& f)
{
    using R = std::invoke_result_t<F, TreeOps&>;
    bool borrowed = false;
    TreeOps* tree = detail::try_borrow_tree(borrowed);
    if constexpr (std::is_void_v<R>) {
        if (!borrowed)
            return false;
        detail::BorrowEnd end;
        if (!tree)
            return false;
        std::forward<F>(f)(*tree);
        return true;
    } else {
        if (!borrowed)
            return std::optional<R> {};
        detail::BorrowEnd end;
        if (!tree)
            return std::optional<R> {};
        return std::optional<R> { std::forward<F>(f)(*tree) };
    }
}

// True when a tree is installed or the tree is borrowed right now; never stops.
bool has_tree();
// True when a tree is installed; stops the process during a borrow.
bool is_mounted();
// The element identifier of a node; none without a free tree or identifier.
std::optional<std::string> id_of(zub_spec::NodeId node);
// The next end of a borrow pumps.
void request_pump();
std::uint64_t pump_generation();
zub_spec::Support capability(zub_spec::Cap cap);
// Unless the automation harness takes the address, the toolkit opens it.
void open_url(std::string_view url);
void scroll_to(RNode node, ScrollTarget target);
// Marks the node for re-measurement and the tree for layout.
void invalidate_size(RNode node);

// The node that last reported gaining focus.
std::optional<RNode> focused_node();
void dispatch_focus_probe(RNode node, bool focused);

// Named operations of piece kinds (a web view's script evaluation, …), which
// the automation layer invokes.
using OperationReply = zub_base::UniqueFunction<void(zub_base::Result<std::string, std::string>)>;
using PieceOperation = zub_base::SharedFunction<void(RNode node, std::string_view argument, OperationReply reply)>;
void register_piece_operation(std::string_view kind, std::string_view operation, PieceOperation handler);
// False, with the reply dropped unanswered, for a missing node or an unregistered operation.
bool piece_operation(RNode node, std::string_view operation, std::string_view argument, OperationReply reply);

} // namespace zub_core::tree
