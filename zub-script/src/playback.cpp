// Playback: the two flags, the loop and its thread.

#include <zub_script/playback.hpp>

#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include <zub_base/log.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>
#include <zub_script/record.hpp>
#include <zub_script/script.hpp>
#include <zub_script_protocol/format.hpp>

namespace zub_script::record {

namespace ops = zub_script_protocol::ops;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view TARGET = "zub_script";

std::atomic<bool> g_playing { false };
std::atomic<bool> g_paused { false };
// Each accepted playback's number: a thread left over from a stopped
// playback ends instead of going on with a newer one's flags.
std::atomic<std::uint64_t> g_generation { 0 };

// About 31 years; longer delays wait that long.
constexpr double LONGEST_DELAY_SECS = 1e9;

std::optional<zub_reactive::Signal<bool>>& playing_slot()
{
    thread_local std::optional<zub_reactive::Signal<bool>> slot;
    return slot;
}
std::optional<zub_reactive::Signal<bool>>& paused_slot()
{
    thread_local std::optional<zub_reactive::Signal<bool>> slot;
    return slot;
}

zub_reactive::Signal<bool> signal_in(std::optional<zub_reactive::Signal<bool>>& slot)
{
    if (!slot || !slot->is_live())
        slot = zub_reactive::Signal<bool>::global(false);
    return *slot;
}

void post_signal(bool playing_flag, bool value)
{
    if (!zub_reactive::has_main_poster())
        return;
    zub_reactive::on_main([playing_flag, value] {
        (playing_flag ? playing_signal() : paused_signal()).set_if_changed(value);
    });
}

std::optional<Step> redacted_input(const Step& step)
{
    if (const auto* input = step.get_if<ops::Input>(); input && input->text == REDACTED)
        return step;
    return std::nullopt;
}

} // namespace

std::optional<Reply> refuse_before_running(const Step& step)
{
    if (auto input = redacted_input(step))
        return Reply::fail(fmt::format("input {}: the text of this secure field is not in the script (it was "
                                       "recorded as {}); write it into the script to type it",
                                       input->get_if<ops::Input>()->id, zub_script_protocol::format::quoted(REDACTED)),
                           Retry::No);
    return std::nullopt;
}

Played replay_steps(const std::vector<Step>& steps, std::chrono::milliseconds delay, FailurePolicy policy,
                    const Loop& loop)
{
    Played played;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!loop.playing())
            break;
        if (i > 0 && delay.count() > 0)
            loop.sleep(delay);
        while (loop.paused() && loop.playing())
            loop.sleep(50ms);
        if (!loop.playing())
            break;
        std::optional<Reply> refused = refuse_before_running(steps[i]);
        Reply reply = refused ? std::move(*refused) : loop.execute(steps[i]);
        ++played.ran;
        if (reply.ok)
            continue;
        played.failures.push_back(
            fmt::format("flow step {}: {}", i + 1, reply.error.value_or(std::string("failed"))));
        if (policy == FailurePolicy::Stop)
            break;
    }
    return played;
}

std::optional<std::string> play(std::string_view yaml) { return play_with_delay(yaml, 0); }

std::optional<std::string> play_with_delay(std::string_view yaml, double delay_secs)
{
    if (is_recording())
        return std::string("cannot play while recording — stop the recording first");
    if (g_playing.load())
        return std::string("a script is already playing");
    auto script = zub_script_protocol::format::Script::from_yaml(yaml);
    if (script.is_error())
        return script.error().message;
    std::vector<Step> steps;
    for (auto& s : script.value().flow)
        steps.push_back(std::move(s.step));
    if (steps.empty())
        return std::string("script has no steps to play");
    const FailurePolicy policy = script.value().on_failure;
    double secs = std::isnan(delay_secs) ? 0.0 : std::clamp(delay_secs, 0.0, LONGEST_DELAY_SECS);
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(secs));

    const std::uint64_t mine = g_generation.fetch_add(1) + 1;
    set_playing(true);
    set_paused(false);
    auto current = [mine] { return g_generation.load() == mine; };
    try {
        std::thread([steps = std::move(steps), delay, policy, mine, current] {
            Loop loop {
                [current] { return current() && is_playing(); },
                [] { return is_paused(); },
                [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); },
                [](Step step) { return run_step_with_wait(std::move(step)); },
            };
            Played played = replay_steps(steps, delay, policy, loop);
            for (const std::string& failure : played.failures)
                ZUB_WARN(TARGET, "zub-script: playback {}", failure);
            if (policy == FailurePolicy::Stop && !played.failures.empty())
                ZUB_WARN(TARGET, "zub-script: playback stopped after its first failure (on_failure: stop)");
            ZUB_INFO(TARGET, "zub-script: playback ended: {} of {} steps ran, {} failed", played.ran, steps.size(),
                     played.failures.size());
            if (g_generation.load() == mine) {
                set_playing(false);
                set_paused(false);
            }
        }).detach();
    } catch (const std::system_error& e) {
        set_playing(false);
        set_paused(false);
        return fmt::format("could not start the playback thread: {}", e.what());
    }
    return std::nullopt;
}

bool is_playable(std::string_view yaml)
{
    auto steps = zub_script_protocol::format::steps_from_yaml(yaml);
    return steps.is_ok() && !steps.value().empty();
}

bool is_playing() { return g_playing.load(); }
bool is_paused() { return g_paused.load(); }

void set_playing(bool on)
{
    g_playing.store(on);
    post_signal(true, on);
}

void set_paused(bool on)
{
    g_paused.store(on);
    post_signal(false, on);
}

void pause_playback()
{
    if (g_playing.load())
        set_paused(true);
}

void resume_playback()
{
    if (g_playing.load())
        set_paused(false);
}

void stop_playback()
{
    set_playing(false);
    set_paused(false);
}

zub_reactive::Signal<bool> playing_signal() { return signal_in(playing_slot()); }
zub_reactive::Signal<bool> paused_signal() { return signal_in(paused_slot()); }

} // namespace zub_script::record
