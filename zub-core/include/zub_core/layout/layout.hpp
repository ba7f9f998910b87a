#pragma once

// The contract between the layout engine and the layouts of containers. The
// tree stores each node's layout, so the contract stands beside the tree.

#include <zub_core/tree/layout.hpp>
