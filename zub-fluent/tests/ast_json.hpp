#pragma once

// The syntax tree as JSON in the shape of the conformance fixtures (no spans;
// Junk annotations are left empty, as the fixtures carry none).

#include <nlohmann/json.hpp>

#include <zub_fluent/ast.hpp>

namespace zub_fluent::testing {

nlohmann::json to_json(const ast::Resource& resource);

} // namespace zub_fluent::testing
