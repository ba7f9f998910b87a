#pragma once

#include <string_view>

namespace zub_part_preferences::typed::detail {

// Has the native file saved at the end of the current reactive turn, with
// every change staged during it; outside a turn it saves now. Answers the
// outcome when the save ran before returning, else true: a failing save at
// turn end reports each key it carried to note_persistence.
bool save_at_turn_end(std::string_view key);

} // namespace zub_part_preferences::typed::detail
