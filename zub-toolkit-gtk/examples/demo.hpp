#pragma once

// A small window of every leaf the backend builds: a column of labels,
// buttons with symbol icons, a text field, a toggle, a slider, an image and
// nested rows. It lays itself out the way the engine does (measure the
// leaves, place every node at a frame), so the backend can be looked at and
// driven without the engine.

#include <string>
#include <vector>

#include <zub_toolkit_gtk/gtk.hpp>

namespace zub_toolkit_gtk::demo {

struct Node {
    enum class Layout { Leaf, Column, Row };
    std::string kind;
    zub_spec::NodeId id;
    zub_spec::Handle view;
    Layout layout = Layout::Leaf;
    std::vector<Node> children;
    zub_geometry::Rect frame {};
};

struct Demo {
    Node root; // the column inside the window's root view
    zub_spec::NodeId title, entry, secure_entry, toggle, slider, image, add_button, share_button;
};

// Realises the demo's nodes and attaches them under the window's root view.
Demo build(Gtk& gtk, const zub_spec::Handle& window_root);
// Measures and places every node for the window's content width.
void layout(Gtk& gtk, Demo& demo, double width);

const Node* find(const Node& root, zub_spec::NodeId id);
// Every node of the tree, parents before children.
std::vector<const Node*> all_nodes(const Node& root);

// A 96 × 64 PNG drawn here, so the demo needs no asset files.
zub_spec::Bytes sample_png();

} // namespace zub_toolkit_gtk::demo
