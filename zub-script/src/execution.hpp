#pragma once

// Step execution's inner parts, reachable from tests.

#include <zub_base/shared_function.hpp>
#include <zub_script/script.hpp>

namespace zub_script::detail {

using Interpreter = zub_base::SharedFunction<Reply(Step step, std::uint32_t revision)>;

// Replaces the interpreter that exec runs (an empty one restores the real one).
void set_interpreter(Interpreter interpreter);

// The class of evidence a successful step carries, if any.
std::optional<zub_script_protocol::ids::EvidenceClass> evidence_class(const Step& step);

// The step's own deadline in seconds: 5, or the timeout_secs of wait_for,
// web_eval, assert_text and run_tests when above 0.
double step_timeout_secs(const Step& step);
// ZUB_SCRIPT_MAIN_TIMEOUT_SECS when it parses, is finite and above 0; else 30.
double main_timeout_secs();

} // namespace zub_script::detail
