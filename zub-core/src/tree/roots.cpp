// The tree's window roots and extra layout roots, and the snapshots taken of them.

#include <zub_core/tree/tree.hpp>

#include "tree/tls_root.hpp"

namespace zub_core::tree {

// ---- Roots

WindowEntry* Tree::root_entry(RNode key)
{
    for (WindowEntry& entry : m_roots) {
        if (entry.node == key)
            return &entry;
    }
    return nullptr;
}

WindowRootReply Tree::open_window_root(const zub_spec::WindowOptions& options, bool auxiliary)
{
    RNode root = new_root_node(nullptr);
    zub_spec::Handle view = m_toolkit->open_window(root.id(), options, auxiliary);
    if (!view) {
        free_slot(root);
        return { WindowRootReply::Failed {} };
    }
    node(root)->handle = std::move(view);
    m_roots.push_back({ root, options.width, options.height });
    m_layout_needed = true;
    return { WindowRootReply::Opened { root } };
}

bool Tree::adopt_window_root(RNode key, void* native_content, double width, double height)
{
    NodeData* data = node(key);
    if (!data)
        return false;
    zub_spec::Handle view = m_toolkit->adopt(native_content);
    data = node(key);
    if (!data)
        return false;
    if (data->handle)
        m_toolkit->release(data->handle);
    data->handle = std::move(view);
    data->invalidate_measurement();
    m_roots.push_back({ key, width, height });
    m_layout_needed = true;
    return true;
}

void Tree::remove_window_root(RNode key)
{
    for (auto it = m_roots.begin(); it != m_roots.end() && m_roots.size() > 1;) {
        if (it->node == key)
            it = m_roots.erase(it);
        else
            ++it;
    }
    // Closing the native window is the window service's work: no native removal here.
    collect_and_release(key);
    m_layout_needed = true;
}

void Tree::set_root_size(RNode key, double width, double height)
{
    WindowEntry* entry = root_entry(key);
    if (!entry || (entry->width == width && entry->height == height))
        return;
    entry->width = width;
    entry->height = height;
    mark_dirty_upward(key);
}

void Tree::fit_window(RNode key, double width, double height)
{
    if (const zub_spec::Handle* view = view_of(key))
        m_toolkit->fit_window(*view, width, height);
    set_root_size(key, width, height);
}

void Tree::set_window_size(double width, double height)
{
    if (m_roots.empty())
        stop("zub: the tree has no window root to resize");
    set_root_size(m_roots.front().node, width, height);
}

void Tree::add_extra_layout_root(RNode key, double width, double height)
{
    if (root_entry(key))
        return;
    m_roots.push_back({ key, width, height });
    m_layout_needed = true;
}

void Tree::drop_extra_layout_root(RNode key)
{
    std::erase_if(m_roots, [key](const WindowEntry& entry) { return entry.node == key; });
}

// ---- Snapshots

zub_base::Result<void, std::string> Tree::prepare_snapshot(std::optional<RNode> key)
{
    if (!key || (!m_roots.empty() && *key == m_roots.front().node) || view_of(*key))
        return {};
    return zub_base::Err(std::string("window is gone"));
}

SnapshotResult Tree::snapshot() { return m_toolkit->snapshot_window(); }

std::optional<Point> Tree::snapshot_origin() { return std::nullopt; }

SnapshotResult Tree::snapshot_chrome() { return m_toolkit->snapshot_window_chrome(); }

SnapshotResult Tree::snapshot_of(RNode key)
{
    if (!m_roots.empty() && key == m_roots.front().node && node(key))
        return m_toolkit->snapshot_window();
    if (const zub_spec::Handle* view = view_of(key))
        return m_toolkit->snapshot_window_of(*view);
    return zub_base::Err(std::string("window is gone"));
}

} // namespace zub_core::tree
