#pragma once

// The main-thread task executor and the dialog service. Tasks live in a
// per-thread table by number; a task's waker carries only that number, so it
// may be cloned, woken and dropped on any thread: each wake posts one poll of
// the task to the main thread. On top sit two awaitables: a timer and a
// dialog whose answer arrives later as an event (or from an automation
// client in scripted mode).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <zub_async/task.hpp>
#include <zub_base/result.hpp>
#include <zub_spec/present.hpp>

namespace zub_core::present {

// A task by number. Dropping a handle leaves the task running; number 0 is
// the handle of a task that was refused.
struct TaskHandle {
    std::uint64_t id = 0;

    // Removes the task; its awaitable is destroyed (once its running poll
    // returns, when it aborts itself).
    void abort() const;
    // True once the task is no longer in the table.
    bool is_finished() const;

    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;
};

// Stores the awaitable under the next number and polls it once before
// answering. After shutdown_tasks the awaitable is destroyed unpolled and
// handle 0 is answered.
TaskHandle task(zub_async::LocalFuture future);

// Polls the task once; what every posted wake runs. Nothing for a finished,
// aborted or unknown number; a task woken while its own poll is running is
// polled again as soon as that poll returns.
void poll_task(std::uint64_t id);

// The waker passed with each poll of the task.
zub_async::Waker raw_waker(std::uint64_t id);

// Stops this thread's executor for good and destroys every task.
void shutdown_tasks();

// ---- Timers

struct SleepShared {
    std::mutex mutex;
    std::optional<zub_async::Waker> waker;
    std::atomic<bool> fired { false };
};

// Completes once its delay has passed after its first poll, never within that poll.
class Sleep {
public:
    explicit Sleep(std::uint32_t ms) : m_shared(std::make_shared<SleepShared>()), m_ms(ms) {}
    zub_async::Poll<void> poll(zub_async::Context& cx);

private:
    std::shared_ptr<SleepShared> m_shared;
    std::uint32_t m_ms;
    bool m_armed = false;
};

Sleep sleep(std::uint32_t ms);

// ---- Dialogs

using zub_spec::PresentResult;
using zub_spec::PresentSpec;

enum class PresentationMode : std::uint8_t { Native, Scripted };

struct PendingShared {
    std::optional<PresentResult> result;
    std::optional<zub_async::Waker> waker;
};

// Shows the dialog on its first poll and completes with the answer. Dropping
// it leaves the dialog shown; the later answer is discarded.
class PresentFuture {
public:
    PresentFuture(std::uint64_t id, PresentSpec spec)
        : m_spec(std::move(spec)), m_shared(std::make_shared<PendingShared>()), m_id(id)
    {
    }
    std::uint64_t id() const { return m_id; }
    zub_async::Poll<PresentResult> poll(zub_async::Context& cx);

private:
    std::optional<PresentSpec> m_spec;
    std::shared_ptr<PendingShared> m_shared;
    std::uint64_t m_id;
    bool m_started = false;
};

// Reserves the next presentation number; nothing is shown until the first poll.
PresentFuture present(PresentSpec spec);

// Delivers an answer (from the event pump or from respond_presentation);
// an answer for a number that is not pending is dropped.
void resolve_presentation(std::uint64_t id, PresentResult result);

// Answers a pending dialog from outside the toolkit and closes it when it was
// shown natively; false when no such dialog is pending.
bool respond_presentation(std::uint64_t id, PresentResult result);

// The newest pending dialog (highest number) with a copy of its spec.
std::optional<std::pair<std::uint64_t, PresentSpec>> pending_presentation();

// Decided on first use: Scripted when ZUB_TEST_DIALOGS is exactly "scripted".
PresentationMode presentation_mode();
// Refused while dialogs are pending and the mode would change.
zub_base::Result<void, std::string> set_presentation_mode(PresentationMode mode);
// Sets the mode only while it is still undecided.
void init_presentation_mode(PresentationMode mode);

} // namespace zub_core::present
