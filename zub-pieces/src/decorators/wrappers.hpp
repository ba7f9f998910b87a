#pragma once

// Steps the wrapper-making modifiers share.

#include <zub_pieces/decorators/chain.hpp>
#include <zub_spec/props.hpp>

namespace zub_pieces::decorators {

// Runs `content` with a build context under `wrapper` and answers `wrapper`.
RNode build_under(BuildCx& cx, RNode wrapper, Builder& content);

// An invisible container: no fill, no radius, no clip, no card.
inline zub_spec::props::ContainerProps plain_container()
{
    return zub_spec::props::ContainerProps {};
}

} // namespace zub_pieces::decorators
