#pragma once

// What the tree keeps of a node's props for reading back: its text, value,
// selection and enabled state, taken from the props it was made with and
// followed through each patch.

#include <any>

#include <zub_core/tree/tree_ops.hpp>

namespace zub_core::tree {

void fill_probe(NodeProbe& probe, const std::any& props);
void follow_patch(NodeProbe& probe, const std::any& patch);

} // namespace zub_core::tree
