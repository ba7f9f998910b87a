#pragma once

// The automation server and step execution. The server thread reads one
// request per line from a loopback connection and has each step run on the
// main thread; the main thread never waits for the server.

#include <atomic>
#include <cstdint>
#include <string>

#include <zub_base/result.hpp>
#include <zub_script_protocol/ids.hpp>
#include <zub_script_protocol/reply.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script {

using zub_script_protocol::Reply;
using zub_script_protocol::Retry;
using zub_script_protocol::Step;

// Reads ZUB_RECORD, ZUB_LOG_ACTIONS, ZUBSCRIPT_PORT and ZUBSCRIPT_TOKEN and,
// when the server is configured (both set, the token not empty), starts it.
// The token is taken out of the environment.
void init();

// Binds 127.0.0.1:port (retrying for 15 s while it is busy), then serves
// connections one at a time for ever; returns only when binding failed.
void serve(std::uint16_t port, std::string token);

// ---- Step execution

// One value per executed step; first value 1.
std::uint32_t take_capture_revision();

// Any thread but the main one: posts the step to the main thread, waits for
// its reply and retries retryable failures until the step's deadline.
Reply run_step_with_wait(Step step);

// Main thread: runs the interpreter and adds identifier evidence and the
// fast-animation flag to its reply.
Reply exec(Step step, std::uint32_t revision);
// Main thread: exec with the next capture revision.
Reply step(Step step);

// The interpreter itself: one attempt, never waiting (main thread).
Reply exec_step(Step step, std::uint32_t revision);

// The identifier catalog of the running program, or the registry's error.
const zub_base::Result<zub_script_protocol::ids::IdCatalog, std::string>& id_catalog();

} // namespace zub_script
