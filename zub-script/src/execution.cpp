// Step execution: the hand-off of each attempt to the main thread, the
// retries of retryable failures until the step's deadline, and what exec adds
// to every reply.

#include <zub_script/script.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include <zub_base/env.hpp>
#include <zub_core/testing/switches.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include "execution.hpp"
#include "steps/helpers.hpp"

namespace zub_script {

using zub_script_protocol::ids::EvidenceClass;
using zub_script_protocol::ids::IdEvidence;
namespace ops = zub_script_protocol::ops;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<std::uint32_t> g_capture_revision { 1 };

std::mutex& interpreter_mutex()
{
    static auto* m = new std::mutex;
    return *m;
}
detail::Interpreter& interpreter_slot()
{
    static auto* slot = new detail::Interpreter;
    return *slot;
}

// Longer waits than this (about 31 years) are clamped, so that every
// deadline stays representable.
constexpr double LONGEST_WAIT_SECS = 1e9;

Clock::duration seconds(double secs)
{
    secs = std::clamp(std::isnan(secs) ? 0.0 : secs, 0.0, LONGEST_WAIT_SECS);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secs));
}

// One attempt: the reply slot and who got there first. The task only runs
// the step when it moves the state from waiting to running; a waiter that
// gives up moves it from waiting to abandoned, so a step whose waiter gave
// up is never run afterwards.
struct Attempt {
    enum State : int { WAITING, RUNNING, ABANDONED };
    std::atomic<int> state { WAITING };
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Reply> reply;

    void send(Reply r)
    {
        {
            std::lock_guard lock(mutex);
            reply = std::move(r);
        }
        arrived.notify_all();
    }
    std::optional<Reply> wait(Clock::duration limit)
    {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, limit, [&] { return reply.has_value(); });
        return reply;
    }
};

void run_on_main(Step step, const std::shared_ptr<Attempt>& attempt, std::uint32_t revision)
{
    int expected = Attempt::WAITING;
    if (!attempt->state.compare_exchange_strong(expected, Attempt::RUNNING))
        return;
    if (!zub_core::tree::has_tree()) {
        attempt->send(Reply::fail("the app is still starting", Retry::Yes));
        return;
    }
    try {
        attempt->send(exec(std::move(step), revision));
    } catch (...) {
        // The main thread's guard logs the panic and recovers; the waiter
        // learns of it now instead of after its time-out.
        attempt->send(Reply::fail("the step panicked on the main thread", Retry::No));
        throw;
    }
}

Reply stalled(double attempt_wait_secs)
{
    Reply r = Reply::fail(fmt::format("main thread did not respond within {:.0f}s — raise "
                                      "ZUB_SCRIPT_MAIN_TIMEOUT_SECS if this machine is just slow",
                                      attempt_wait_secs),
                          Retry::No);
    r.main_thread_stalled = true;
    return r;
}

Reply one_attempt(const Step& step, std::uint32_t revision, double attempt_wait_secs)
{
    if (!zub_reactive::has_main_poster())
        return Reply::fail("the app is still starting", Retry::Yes);
    auto attempt = std::make_shared<Attempt>();
    zub_reactive::on_main([copy = step, attempt, revision]() mutable { run_on_main(std::move(copy), attempt, revision); });
    const Clock::duration wait = seconds(attempt_wait_secs);
    if (auto reply = attempt->wait(wait))
        return std::move(*reply);
    int expected = Attempt::WAITING;
    if (attempt->state.compare_exchange_strong(expected, Attempt::ABANDONED))
        return stalled(attempt_wait_secs);
    // The main thread took the step just now: its reply is on the way.
    if (auto reply = attempt->wait(wait))
        return std::move(*reply);
    return stalled(attempt_wait_secs);
}

std::optional<std::string> first_reference(const Step& step)
{
    auto refs = step.element_references();
    if (refs.empty())
        return std::nullopt;
    return refs.front();
}

} // namespace

namespace detail {

void set_interpreter(Interpreter interpreter)
{
    std::lock_guard lock(interpreter_mutex());
    interpreter_slot() = std::move(interpreter);
}

std::optional<EvidenceClass> evidence_class(const Step& step)
{
    return std::visit(
        [](const auto& op) -> std::optional<EvidenceClass> {
            using T = std::decay_t<decltype(op)>;
            if constexpr (std::is_same_v<T, ops::WebEval>)
                return (op.contains || op.text) ? EvidenceClass::Assertion : EvidenceClass::Observed;
            else if constexpr (std::is_same_v<T, ops::ScrollTo> || std::is_same_v<T, ops::Tap>
                               || std::is_same_v<T, ops::Key> || std::is_same_v<T, ops::Drag>
                               || std::is_same_v<T, ops::Hover> || std::is_same_v<T, ops::Pan>
                               || std::is_same_v<T, ops::Pinch> || std::is_same_v<T, ops::Rotate>
                               || std::is_same_v<T, ops::Submit> || std::is_same_v<T, ops::Input>
                               || std::is_same_v<T, ops::SetValue> || std::is_same_v<T, ops::Toggle>
                               || std::is_same_v<T, ops::Select> || std::is_same_v<T, ops::Reorder>
                               || std::is_same_v<T, ops::Expand> || std::is_same_v<T, ops::TreeMove>
                               || std::is_same_v<T, ops::DeleteRow> || std::is_same_v<T, ops::SwipeRow>
                               || std::is_same_v<T, ops::ContextMenu> || std::is_same_v<T, ops::Menu>
                               || std::is_same_v<T, ops::Toolbar> || std::is_same_v<T, ops::Focus>)
                return EvidenceClass::Interaction;
            else if constexpr (std::is_same_v<T, ops::AssertVisible> || std::is_same_v<T, ops::AssertText>
                               || std::is_same_v<T, ops::AssertValue> || std::is_same_v<T, ops::AssertFrame>
                               || std::is_same_v<T, ops::AssertNative> || std::is_same_v<T, ops::AssertFocused>)
                return EvidenceClass::Assertion;
            else if constexpr (std::is_same_v<T, ops::WaitFor>)
                return EvidenceClass::Observed;
            else if constexpr (std::is_same_v<T, ops::AssertMissing> || std::is_same_v<T, ops::AssertHidden>)
                return EvidenceClass::Negative;
            else
                return std::nullopt;
        },
        step.value);
}

double step_timeout_secs(const Step& step)
{
    std::optional<double> own;
    if (const auto* s = step.get_if<ops::WaitFor>())
        own = s->timeout_secs;
    else if (const auto* s = step.get_if<ops::WebEval>())
        own = s->timeout_secs;
    else if (const auto* s = step.get_if<ops::AssertText>())
        own = s->timeout_secs;
    else if (const auto* s = step.get_if<ops::RunTests>())
        own = s->timeout_secs;
    if (own && *own > 0)
        return std::min(*own, LONGEST_WAIT_SECS);
    return 5;
}

double main_timeout_secs()
{
    if (auto text = zub_base::env::get_unicode("ZUB_SCRIPT_MAIN_TIMEOUT_SECS")) {
        char* end = nullptr;
        double value = std::strtod(text->c_str(), &end);
        if (!text->empty() && end == text->c_str() + text->size() && std::isfinite(value) && value > 0)
            return std::min(value, LONGEST_WAIT_SECS);
    }
    return 30;
}

} // namespace detail

std::uint32_t take_capture_revision() { return g_capture_revision.fetch_add(1); }

Reply run_step_with_wait(Step step)
{
    // The waiting a pause asks for happens here, off the main thread.
    if (const auto* pause = step.get_if<ops::Pause>())
        std::this_thread::sleep_for(seconds(pause->secs));

    const std::uint32_t revision = take_capture_revision();
    const double step_timeout = detail::step_timeout_secs(step);
    const Clock::time_point deadline = Clock::now() + seconds(step_timeout);
    const double attempt_wait = std::max(step_timeout, detail::main_timeout_secs());
    for (;;) {
        Reply reply = one_attempt(step, revision, attempt_wait);
        if (reply.ok || !reply.retryable)
            return reply;
        if (Clock::now() > deadline)
            return reply;
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.fast_retry ? 16 : 100));
    }
}

Reply exec(Step step, std::uint32_t revision)
{
    auto evidence = detail::evidence_class(step);
    auto reference = first_reference(step);
    bool suppressed = false;
    auto if_absent = zub_script_protocol::IfAbsent::Fail;
    if (const auto* s = step.get_if<ops::Tap>())
        if_absent = s->if_absent;
    else if (const auto* s = step.get_if<ops::Select>())
        if_absent = s->if_absent;
    else if (const auto* s = step.get_if<ops::ContextMenu>())
        if_absent = s->if_absent;
    if (if_absent == zub_script_protocol::IfAbsent::Skip && reference)
        suppressed = !steps::lookup(*reference);

    detail::Interpreter fake;
    {
        std::lock_guard lock(interpreter_mutex());
        fake = interpreter_slot();
    }
    Reply reply = fake ? fake(std::move(step), revision) : exec_step(std::move(step), revision);

    if (reply.ok && !suppressed && evidence && reference) {
        const auto& catalog = id_catalog();
        if (catalog.is_ok()) {
            if (auto resolved = catalog.value().resolve(*reference); resolved.is_ok())
                reply.id_evidence = { IdEvidence { resolved.value()->family, *evidence } };
        }
    }
    reply.fast_animations = zub_core::testing::fast_animations();
    return reply;
}

Reply step(Step s) { return exec(std::move(s), take_capture_revision()); }

} // namespace zub_script
