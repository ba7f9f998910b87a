#include <zub_core/present/present.hpp>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <zub_base/env.hpp>
#include <zub_base/panic.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_reactive/main_thread.hpp>
#include <zub_reactive/runtime.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::present {

namespace {

constexpr std::string_view TARGET = "zub_core::present";
constexpr std::string_view NO_MAIN_POSTER = "zub-reactive: no main poster installed (backend not started)";
constexpr std::string_view NO_DELAYED_POSTER = "zub-reactive: no delayed poster installed (backend not started)";

struct PendingEntry {
    PresentSpec spec;
    std::shared_ptr<PendingShared> shared;
    bool native = false;
};

struct State {
    // An empty future means the task is out being polled.
    std::unordered_map<std::uint64_t, zub_async::LocalFuture> tasks;
    std::vector<std::uint64_t> rewake;
    std::uint64_t next_task = 1;
    std::unordered_map<std::uint64_t, PendingEntry> pending;
    std::uint64_t next_req = 1;
    bool shutdown = false;
    std::optional<PresentationMode> mode;
};

using Tls = zub_core::detail::ThreadState<State>;

State* state_if_alive() { return Tls::get_or_null(); }
State& state() { return Tls::get(TARGET); }

// Removes every occurrence; answers whether there was one.
bool take_rewakes(State& s, std::uint64_t id)
{
    auto end = std::remove(s.rewake.begin(), s.rewake.end(), id);
    bool any = end != s.rewake.end();
    s.rewake.erase(end, s.rewake.end());
    return any;
}

void post_poll(std::uintptr_t data)
{
    if (!zub_reactive::has_main_poster())
        zub_base::fatal(TARGET, NO_MAIN_POSTER);
    zub_reactive::on_main([id = std::uint64_t { data }] { poll_task(id); });
}

const zub_async::WakerVTable TASK_WAKER = {
    [](std::uintptr_t data) { return data; },
    post_poll,
    post_poll,
    [](std::uintptr_t) noexcept {},
};

} // namespace

// ---- Executor

zub_async::Waker raw_waker(std::uint64_t id) { return zub_async::Waker(&TASK_WAKER, std::uintptr_t { id }); }

TaskHandle task(zub_async::LocalFuture future)
{
    State* s = state_if_alive();
    if (!s || s->shutdown)
        return {}; // the awaitable goes unpolled with `future`
    std::uint64_t id = s->next_task++;
    zub_async::LocalFuture displaced = std::exchange(s->tasks[id], std::move(future));
    displaced = {};
    poll_task(id);
    return { id };
}

void poll_task(std::uint64_t id)
{
    State* s = state_if_alive();
    if (!s || s->shutdown)
        return;
    auto it = s->tasks.find(id);
    if (it == s->tasks.end())
        return; // finished, aborted or never spawned
    if (!it->second) {
        // Its poll is further up the stack (a nested run loop): poll again when it returns.
        s->rewake.push_back(id);
        return;
    }
    zub_async::LocalFuture future = std::move(it->second);
    zub_async::Waker waker = raw_waker(id);
    zub_async::Context cx(waker);
    // A panic unwinds from here with `future` destroyed and the entry left
    // empty; the task then counts as unfinished until aborted or shut down.
    for (;;) {
        bool ready = future.poll(cx).is_ready();
        s = state_if_alive();
        if (!s)
            return;
        if (ready) {
            s->tasks.erase(id);
            take_rewakes(*s, id);
            return; // the frame goes with `future`, after the table is consistent
        }
        if (take_rewakes(*s, id))
            continue;
        it = s->tasks.find(id);
        if (it != s->tasks.end())
            it->second = std::move(future);
        // else: aborted during its poll; `future` is destroyed on return
        return;
    }
}

void TaskHandle::abort() const
{
    State* s = state_if_alive();
    if (!s)
        return;
    auto node = s->tasks.extract(id);
    // `node` (and the frame it may hold) is destroyed after the table was released.
}

bool TaskHandle::is_finished() const
{
    State* s = state_if_alive();
    return !s || !s->tasks.contains(id);
}

void shutdown_tasks()
{
    State* s = state_if_alive();
    if (!s || s->shutdown)
        return;
    s->shutdown = true;
    auto taken = std::move(s->tasks);
    s->tasks.clear();
    s->rewake.clear();
    // One at a time, outside the table: a frame's destructor may abort or
    // spawn tasks, which now finds the executor shut down.
    while (!taken.empty()) {
        auto node = taken.extract(taken.begin());
    }
}

// ---- Timers

Sleep sleep(std::uint32_t ms) { return Sleep(ms); }

zub_async::Poll<void> Sleep::poll(zub_async::Context& cx)
{
    if (m_shared->fired.load(std::memory_order_acquire))
        return zub_async::Poll<void>::ready();
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->waker = cx.waker();
    }
    if (!m_armed) {
        m_armed = true;
        auto fire = [shared = m_shared] {
            shared->fired.store(true, std::memory_order_release);
            std::lock_guard lock(shared->mutex);
            if (auto waker = std::exchange(shared->waker, std::nullopt))
                std::move(*waker).wake();
        };
        try {
            zub_reactive::on_main_delayed(m_ms, std::move(fire));
        } catch (const zub_base::Panic&) {
            // Only a missing delayed poster makes arming fail.
            zub_base::fatal(TARGET, NO_DELAYED_POSTER);
        }
    }
    return zub_async::pending;
}

// ---- Dialogs

PresentFuture present(PresentSpec spec)
{
    State& s = state();
    return PresentFuture(s.next_req++, std::move(spec));
}

zub_async::Poll<PresentResult> PresentFuture::poll(zub_async::Context& cx)
{
    if (auto result = std::exchange(m_shared->result, std::nullopt))
        return std::move(*result);
    if (!m_started) {
        m_started = true;
        PresentSpec spec = std::move(*m_spec);
        m_spec.reset();
        bool native = presentation_mode() != PresentationMode::Scripted;
        {
            PendingEntry displaced = std::exchange(state().pending[m_id], PendingEntry { spec, m_shared, native });
        }
        if (native)
            tree::with_tree([&](tree::TreeOps& tree) { tree.present(m_id, spec); });
        // A toolkit may answer from inside present (no window to carry the
        // dialog); the pump at the end of the borrow has resolved it then.
        if (auto result = std::exchange(m_shared->result, std::nullopt))
            return std::move(*result);
    }
    m_shared->waker = cx.waker();
    return zub_async::pending;
}

void resolve_presentation(std::uint64_t id, PresentResult result)
{
    State* s = state_if_alive();
    if (!s)
        return;
    auto node = s->pending.extract(id);
    if (node.empty())
        return;
    PendingShared& shared = *node.mapped().shared;
    shared.result = std::move(result);
    if (auto waker = std::exchange(shared.waker, std::nullopt))
        std::move(*waker).wake();
}

bool respond_presentation(std::uint64_t id, PresentResult result)
{
    State* s = state_if_alive();
    if (!s)
        return false;
    auto it = s->pending.find(id);
    if (it == s->pending.end())
        return false;
    bool native = it->second.native;
    resolve_presentation(id, std::move(result));
    if (native)
        tree::with_tree([id](tree::TreeOps& tree) { tree.dismiss(id); });
    return true;
}

std::optional<std::pair<std::uint64_t, PresentSpec>> pending_presentation()
{
    State* s = state_if_alive();
    if (!s || s->pending.empty())
        return std::nullopt;
    const std::pair<const std::uint64_t, PendingEntry>* newest = nullptr;
    for (const auto& entry : s->pending) {
        if (!newest || entry.first > newest->first)
            newest = &entry;
    }
    if (!newest)
        return std::nullopt;
    return std::pair { newest->first, newest->second.spec };
}

PresentationMode presentation_mode()
{
    State& s = state();
    if (!s.mode) {
        auto value = zub_base::env::get_unicode("ZUB_TEST_DIALOGS");
        s.mode = value && *value == "scripted" ? PresentationMode::Scripted : PresentationMode::Native;
    }
    return *s.mode;
}

zub_base::Result<void, std::string> set_presentation_mode(PresentationMode mode)
{
    PresentationMode current = presentation_mode();
    State& s = state();
    if (mode != current && !s.pending.empty())
        return zub_base::Err { std::string("answer pending dialogs with respond before changing dialog_mode") };
    s.mode = mode;
    return {};
}

void init_presentation_mode(PresentationMode mode)
{
    State& s = state();
    if (!s.mode)
        s.mode = mode;
}

} // namespace zub_core::present

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(presentations, Presentations, {
    .resolve_presentation = present::resolve_presentation,
});
