#pragma once

// The per-level cache of exported rule lists, shared by the rule sources of
// web views and by the apply of a settings change.

#include <vector>

#include <zubapp/adblock.hpp>

namespace zubapp::adblock::detail {

// Stores a level's lists; true when they differ from the ones replaced.
bool store_rules(const Level& level, std::vector<ContentRuleList> lists);
// Whether the level's refresh task is running.
bool building(const Level& level);
// Whether the level's exported lists are in hand for the views (a level
// without lists has none to attach); starts their export when they are not.
bool rules_in_hand(const Level& level);
// Puts a blocker in place before `install` builds one (tests give one offline).
void replace_engine(std::optional<AdBlock> blocker);
// Logs the blocker's state when it differs from the one said last.
void say_state(const std::optional<AdBlock>& blocker);

} // namespace zubapp::adblock::detail
