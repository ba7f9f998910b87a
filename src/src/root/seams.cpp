#include "root/seams.hpp"

namespace zubapp::root_seams {

void install_settings() {}

} // namespace zubapp::root_seams
