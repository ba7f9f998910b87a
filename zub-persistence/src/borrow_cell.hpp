#pragma once

#include <zub_base/borrow_cell.hpp>

namespace zub_persistence::detail {

using zub_base::BorrowCell;

} // namespace zub_persistence::detail
