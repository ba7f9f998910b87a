#pragma once

// The vocabulary of the modifier chain. A builder creates one piece's nodes
// under a build context and answers the node that stands for them; a wrap
// operation turns the builder of what it decorates into a builder of the
// decorated whole; a node operation acts on a node once it is built. Each is
// one-shot: calling it consumes it.

#include <vector>

#include <zub_base/unique_function.hpp>
#include <zub_core/build/build.hpp>
#include <zub_core/tree/node_key.hpp>

namespace zub_pieces::decorators {

using zub_core::build::BuildCx;
using zub_core::tree::RNode;

using Builder = zub_base::UniqueFunction<RNode(BuildCx&)>;
using WrapOp = zub_base::UniqueFunction<Builder(Builder)>;
using NodeOp = zub_base::UniqueFunction<void(RNode)>;

// Runs a decorated piece's chain: `inner` builds the inner piece, the node
// operations run on its node at once, the wrap operations wrap it in the
// order given (the first closest to it), and when there was at least one
// wrap operation the tree learns which node is the outer node of the inner
// one. Answers the outer node.
RNode build_chain(Builder inner, std::vector<NodeOp> node_ops, std::vector<WrapOp> wraps,
                  std::vector<NodeOp> outer_ops, BuildCx& cx);

} // namespace zub_pieces::decorators
