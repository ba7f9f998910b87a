#pragma once

// The standard NUMBER function: its first argument as a number (a numeric
// string is read in the usual decimal syntax) with the named options merged
// in; the error value without an argument or for anything else.

#include <span>

#include <zub_fluent/value.hpp>

namespace zub_fluent {

FluentValue number_function(std::span<const FluentValue> positional, const FluentArgs& named);

} // namespace zub_fluent
