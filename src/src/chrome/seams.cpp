#include "chrome/seams.hpp"

#include <zub_piece_settings/install.hpp>

namespace zubapp::chrome::seams {

void open_settings() { static_cast<void>(zub_piece_settings::open()); }

} // namespace zubapp::chrome::seams
