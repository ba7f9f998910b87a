#pragma once

// Entry points of automation parts that arrive later (the conformance run and
// its recorder, action recording); each answers neutrally until then.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_script_protocol/reply.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script::seams {

// The conformance cases as a JSON value; this program registers none.
zub_base::Result<zub_script_protocol::JsonValue, std::string> conformance_listing();
zub_script_protocol::Reply conformance_run_tests(const std::vector<std::string>& filter,
                                                 zub_script_protocol::ShotPolicy shots,
                                                 std::optional<double> case_timeout_secs);
// What the conformance recorder saw while it records; empty until it exists.
std::vector<std::string> opened_urls();
std::vector<std::string> announcements();

// The action of the window service's Check for Updates, Preferences, About
// or New Window command ("zub_check_for_updates" …), 0 when none is registered.
std::uint64_t window_action_id(std::string_view key);

// Action recording and its log.
void record_start_to_file(const std::string& path);
void record_log_actions();

} // namespace zub_script::seams
