#pragma once

// The package's per-thread slots. A slot group destroyed at thread exit
// reads as absent, so nothing touches it afterwards.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zub_piece_settings/installed.hpp>

namespace zub_piece_settings::detail {

struct State {
    std::vector<const Provider*> runtime_providers;
    InstalledRef installed;
    std::optional<std::string> system_locale;
    bool general_wired = false;
    std::map<std::string, PieceBuilder, std::less<>> subpages;
};

// This thread's slots, created on first use; none once the thread tears them down.
State* state();

// The groups of a description resolved and ordered as installation keeps them.
std::vector<Group> resolve_groups(Preferences& description);

} // namespace zub_piece_settings::detail
