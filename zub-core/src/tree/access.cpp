#include <zub_core/tree/access.hpp>

#include <zub_base/panic.hpp>
#include <zub_core/tree/pump.hpp>
#include <zub_reactive/runtime.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"
#include "tree/tls_root.hpp"

namespace zub_core::tree {

TlsRoot* tls_root_if_alive() { return zub_core::detail::ThreadState<TlsRoot>::get_or_null(); }

TlsRoot& tls_root()
{
    TlsRoot* root = tls_root_if_alive();
    if (!root)
        stop("zub: the tree's per-thread state was used while the thread was being torn down");
    return *root;
}

void stop(std::string_view message) { zub_base::fatal(TARGET, message); }

namespace detail {

TreeOps& borrow_tree()
{
    TlsRoot& root = tls_root();
    if (root.tree_borrowed)
        stop("zub: the tree is already borrowed on this thread (a tree operation used the tree again)");
    if (!root.tree)
        stop(NO_TREE);
    root.tree_borrowed = true;
    return *root.tree;
}

TreeOps* try_borrow_tree(bool& borrowed)
{
    borrowed = false;
    TlsRoot* root = tls_root_if_alive();
    if (!root || root->tree_borrowed)
        return nullptr;
    root->tree_borrowed = true;
    borrowed = true;
    return root->tree.get();
}

void end_borrow()
{
    if (TlsRoot* root = tls_root_if_alive())
        root->tree_borrowed = false;
}

void catch_up()
{
    TlsRoot& root = tls_root();
    if (root.pump_pending) {
        root.pump_pending = false;
        pump_events();
    }
    run_deferred();
}

} // namespace detail

void install_tree(std::unique_ptr<TreeOps> tree)
{
    seams::clear_controllers();
    TlsRoot& root = tls_root();
    if (root.tree_borrowed)
        stop("zub: a tree was installed while the tree is borrowed");
    // The old tree is dropped inside the borrow, so nothing reaches it half destroyed.
    root.tree_borrowed = true;
    std::unique_ptr<TreeOps> old = std::move(root.tree);
    old.reset();
    root.tree = std::move(tree);
    root.tree_borrowed = false;
    seams::tree_installed();
    seams::note_appearance_changed();
    seams::init_palette();
    seams::compute_canvas_exports();
}

void uninstall_tree()
{
    seams::reset_images();
    seams::clear_controllers();
    seams::reset_windows();
    seams::reset_status();
    seams::reset_ambient();
    TlsRoot& root = tls_root();
    if (root.tree_borrowed)
        stop("zub: the tree was uninstalled while it is borrowed");
    root.tree_borrowed = true;
    std::unique_ptr<TreeOps> old = std::move(root.tree);
    old.reset();
    root.tree_borrowed = false;
    root.events.clear();
    root.pump_pending = false;
    root.observer = nullptr;
    // Deferred tasks stay queued: they belong to the thread, not to the tree,
    // and a remounted root should still see them run.
}

void prepare_remount()
{
    zub_reactive::recover_from_panic();
    uninstall_tree();
    zub_reactive::recover_from_panic();
    seams::reset_lifecycle_handlers();
    seams::reset_menus();
}

bool has_tree()
{
    TlsRoot* root = tls_root_if_alive();
    if (!root)
        return false;
    return root->tree_borrowed || root->tree != nullptr;
}

bool is_mounted()
{
    TlsRoot& root = tls_root();
    if (root.tree_borrowed)
        stop("zub: the installed tree was inspected while it is borrowed");
    return root.tree != nullptr;
}

std::optional<std::string> id_of(zub_spec::NodeId node)
{
    if (node.is_none())
        return std::nullopt;
    RNode key = RNode::from_id(node);
    auto answer = try_with_tree([key](TreeOps& tree) { return tree.node_id(key); });
    if (!answer)
        return std::nullopt;
    return std::move(*answer);
}

void request_pump() { tls_root().pump_pending = true; }

std::uint64_t pump_generation() { return tls_root().pump_gen; }

zub_spec::Support capability(zub_spec::Cap cap)
{
    return with_tree([cap](TreeOps& tree) { return tree.capability(cap); });
}

void open_url(std::string_view url)
{
    if (!has_tree())
        stop(NO_TREE);
    if (seams::intercept_open_url(url))
        return;
    with_tree([url](TreeOps& tree) { tree.open_url(url); });
}

void scroll_to(RNode node, ScrollTarget target)
{
    with_tree([&](TreeOps& tree) { tree.scroll_to_target(node, std::move(target), true); });
}

void invalidate_size(RNode node)
{
    with_tree([node](TreeOps& tree) {
        tree.mark_needs_measure(node);
        tree.mark_layout_dirty();
    });
}

void register_piece_operation(std::string_view kind, std::string_view operation, PieceOperation handler)
{
    tls_root().operations[{ std::string(kind), std::string(operation) }] = std::move(handler);
}

bool piece_operation(RNode node, std::string_view operation, std::string_view argument, OperationReply reply)
{
    auto kind = with_tree([node](TreeOps& tree) -> std::optional<std::string> {
        auto k = tree.node_kind(node);
        if (!k)
            return std::nullopt;
        return std::string(*k);
    });
    if (!kind)
        return false;
    PieceOperation handler;
    {
        auto& ops = tls_root().operations;
        auto it = ops.find(std::pair<std::string, std::string> { *kind, std::string(operation) });
        if (it == ops.end())
            return false;
        handler = it->second;
    }
    handler(node, argument, std::move(reply));
    return true;
}

} // namespace zub_core::tree
