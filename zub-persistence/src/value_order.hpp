#pragma once

#include <zub_persistence/value.hpp>

namespace zub_persistence::detail {

// The same kind and identical content (reals equal as IEEE doubles).
bool same_content(const Value& a, const Value& b);

} // namespace zub_persistence::detail
