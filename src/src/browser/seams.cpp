#include "browser/seams.hpp"

namespace zubapp::browser::seams {

void load_icon(const Tab&, std::string_view, std::string_view) {}
void clear_icons() {}

} // namespace zubapp::browser::seams
