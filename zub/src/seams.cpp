#include "seams.hpp"


namespace zub::seams {

// FIXME: the navigation service arrives later; no store is installed meanwhile.
bool has_nav_store() { return false; }
void set_nav_store() {}

} // namespace zub::seams
