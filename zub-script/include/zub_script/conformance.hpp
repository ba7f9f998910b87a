#pragma once

// The conformance run and its engine. `run_tests` starts the registered
// cases as one main-thread task and answers "tests running" (retryable)
// until a later call collects the report; `listing` lists the cases. The
// engine is the driver's backend: each driver operation becomes one
// automation step run by the step interpreter, retried for 5000 ms while its
// failure is retryable, with the screenshots and unread native properties
// kept for the case's report. Main thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zub_base/result.hpp>
#include <zub_core/conformance/conformance.hpp>
#include <zub_core/present/present.hpp>
#include <zub_script_protocol/reply.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script::conformance {

using zub_core::conformance::Case;
using zub_core::conformance::DriveFuture;
using zub_core::conformance::DriveOp;
using zub_script_protocol::JsonValue;
using zub_script_protocol::Reply;
using zub_script_protocol::Retry;
using zub_script_protocol::ShotPolicy;
using zub_script_protocol::Step;

struct Outcome {
    std::string name;
    std::string kind; // "headless" or "gui"
    std::string verdict; // "pass", "fail" or "skip"
    std::optional<std::string> message;
    std::optional<std::string> reason;
    std::uint64_t ms = 0;
    std::vector<std::string> proves;
    std::vector<std::string> shots;
    std::vector<std::string> native_unread;
};

struct Shot {
    std::string test;
    std::string name;
    std::string png_base64;
};

struct RunReport {
    std::vector<Outcome> tests;
    std::vector<Shot> shots;
    std::map<std::string, std::string> caps; // capability name → "N", "E" or "-"
};

// The report as the reply's data: keys in byte order at every level.
JsonValue report_value(const RunReport& report);

Reply run_tests(const std::vector<std::string>& filter, ShotPolicy shots, std::optional<double> case_timeout_secs);
zub_base::Result<JsonValue, std::string> listing();
// "*" is the only wildcard; an empty list matches every name.
bool matches(const std::vector<std::string>& patterns, std::string_view name);
Outcome outcome_for(const Case& c);

// ---- The engine

class Engine final : public zub_core::conformance::DriveBackend {
public:
    using Captured = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
    Engine();
    DriveFuture run(DriveOp op) override;

    std::shared_ptr<Captured> captured;
    std::shared_ptr<std::vector<std::string>> unread;
};

// Success or "{label}: {error}" after the retries.
DriveFuture run_step(std::shared_ptr<Engine::Captured> captured, std::shared_ptr<std::vector<std::string>> unread,
                     DriveOp op);
// The operation's automation step, or "{label}: {reader's error}".
zub_base::Result<Step, std::string> step_for(const DriveOp& op);
// The label at the front of every failure text.
std::string op_name(const DriveOp& op);

// ---- The case limit

class Stopwatch {
public:
    static Stopwatch start() { return Stopwatch(std::chrono::steady_clock::now()); }
    std::uint64_t elapsed_ms() const;

private:
    explicit Stopwatch(std::chrono::steady_clock::time_point at) : m_start(at) {}
    std::chrono::steady_clock::time_point m_start;
};

// The case's future under its limit: success or a failure text; a panic is
// "panicked: {message}", the limit "timed out after {seconds} s".
class Guarded {
public:
    Guarded(DriveFuture future, bool limited, double secs);
    zub_async::Poll<zub_base::Result<void, std::string>> poll(zub_async::Context& cx);

private:
    std::optional<DriveFuture> m_future;
    double m_secs;
    std::optional<zub_core::present::Sleep> m_timer;
};

} // namespace zub_script::conformance
