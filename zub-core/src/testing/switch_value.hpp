#pragma once

namespace zub_core::testing::detail {

// Whether the variable is present, valid Unicode and exactly "1".
bool switch_on(const char* name);

// ZUB_TEST_FAST, else ZUB_REDUCE_MOTION, read now.
bool read_forced();

} // namespace zub_core::testing::detail
