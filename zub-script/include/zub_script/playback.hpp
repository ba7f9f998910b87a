#pragma once

// Playback: a YAML script's steps run one after another on a thread of their
// own, each executed on the main thread as an automation request's step is
// (waiting and retrying until its deadline), with an optional delay between
// steps. The main thread may pause, resume and stop it. The state is two
// process-wide flags, mirrored for user interfaces as the main thread's
// signals.
//
// A failed step is logged with its position and text. Under `on_failure:
// stop` nothing after a failed step runs. An `input` step whose text is the
// recorder's "<redacted>" is never typed: it fails, saying the secure
// field's text is missing from the script.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zub_base/shared_function.hpp>
#include <zub_reactive/signal.hpp>
#include <zub_script_protocol/reply.hpp>
#include <zub_script_protocol/script.hpp>
#include <zub_script_protocol/step.hpp>

namespace zub_script::record {

using zub_script_protocol::Reply;
using zub_script_protocol::Retry;
using zub_script_protocol::Step;
using zub_script_protocol::format::FailurePolicy;

// Main thread. Nothing, or why the script does not play.
std::optional<std::string> play(std::string_view yaml);
std::optional<std::string> play_with_delay(std::string_view yaml, double delay_secs);

struct Loop {
    zub_base::SharedFunction<bool()> playing;
    zub_base::SharedFunction<bool()> paused;
    zub_base::SharedFunction<void(std::chrono::milliseconds)> sleep;
    zub_base::SharedFunction<Reply(Step)> execute;
};

// What a playback did: how many steps ran, and each failure as
// "flow step {n}: {error}".
struct Played {
    std::size_t ran = 0;
    std::vector<std::string> failures;
};

// The loop, without threads or a user interface of its own.
Played replay_steps(const std::vector<Step>& steps, std::chrono::milliseconds delay, FailurePolicy policy,
                    const Loop& loop);

// The check made before a step is handed to the main thread: the failure of a
// step that must not run, or none.
std::optional<Reply> refuse_before_running(const Step& step);

bool is_playable(std::string_view yaml);
bool is_playing();
bool is_paused();
void set_playing(bool on);
void set_paused(bool on);
void pause_playback();
void resume_playback();
void stop_playback();
zub_reactive::Signal<bool> playing_signal();
zub_reactive::Signal<bool> paused_signal();

} // namespace zub_script::record
