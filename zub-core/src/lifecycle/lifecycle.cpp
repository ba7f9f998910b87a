#include <zub_core/lifecycle/lifecycle.hpp>

#include <array>
#include <atomic>
#include <cstdlib>
#include <set>
#include <vector>

#include <zub_base/log.hpp>
#include <zub_core/frame/frame.hpp>
#include <zub_core/present/present.hpp>
#include <zub_core/tree/access.hpp>
#include <zub_core/tree/panic_guards.hpp>
#include <zub_core/windows/windows.hpp>
#include <zub_reactive/flush.hpp>
#include <zub_reactive/runtime.hpp>

#include "tree/seams.hpp"
#include "tree/thread_state.hpp"

namespace zub_core::lifecycle {

namespace {

constexpr std::string_view TARGET = "zub_core::lifecycle";

struct State {
    std::array<std::vector<Handler>, zub_spec::LIFECYCLE_COUNT> handlers;
    std::set<Lifecycle> warned;
};

using ThreadState = zub_core::detail::ThreadState<State>;

State& state() { return ThreadState::get(TARGET); }

std::atomic<bool> g_exited { false };

std::size_t slot(Lifecycle phase) { return static_cast<std::size_t>(phase); }

bool never_delivered_on_desktop(Lifecycle phase)
{
    return phase == Lifecycle::WillEnterForeground || phase == Lifecycle::DidEnterBackground
        || phase == Lifecycle::DidReceiveMemoryWarning;
}

extern "C" void at_exit() { dispatch_lifecycle(Lifecycle::DidExit); }

} // namespace

void on_lifecycle(Lifecycle phase, Handler handler)
{
    state().handlers[slot(phase)].push_back(std::move(handler));
    if (tree::has_tree())
        warn_if_unsupported(phase);
}

bool lifecycle_supported(Lifecycle phase)
{
    if (tree::has_tree()) {
        if (auto answer = tree::try_with_tree([phase](tree::TreeOps& t) { return t.supports_lifecycle(phase); }))
            return *answer;
    }
    return !never_delivered_on_desktop(phase);
}

void warn_if_unsupported(Lifecycle phase)
{
    if (lifecycle_supported(phase))
        return;
    if (!state().warned.insert(phase).second)
        return;
    ZUB_WARN(TARGET,
             "an `on_lifecycle({})` handler was registered, but this backend never delivers that phase, so it will "
             "not run. Guard it with `zub_core::lifecycle::lifecycle_supported(..)` (zub_core/lifecycle/lifecycle.hpp).",
             zub_spec::debug_text(phase));
}

void warn_unsupported_registrations()
{
    std::vector<Lifecycle> registered;
    for (std::size_t i = 0; i < zub_spec::LIFECYCLE_COUNT; ++i) {
        if (!state().handlers[i].empty())
            registered.push_back(static_cast<Lifecycle>(i));
    }
    for (Lifecycle phase : registered)
        warn_if_unsupported(phase);
}

void reset_handlers()
{
    State& s = state();
    for (auto& list : s.handlers)
        list.clear();
    s.warned.clear();
}

void dispatch_lifecycle(Lifecycle phase)
{
    if (phase != Lifecycle::DidExit) {
        if (phase == Lifecycle::WillTerminate) {
            windows::save_remembered_frames();
            present::shutdown_tasks();
        }
        dispatch_handlers(phase);
        return;
    }
    if (g_exited.exchange(true))
        return;
    // At process exit the thread's state may already be destroyed (C++
    // destroys thread-locals before at-exit handlers run): then only the
    // exit line is written.
    if (ThreadState::peek()) {
        present::shutdown_tasks();
        dispatch_handlers(Lifecycle::DidExit);
    }
    if (!zub_base::log::level_passes(zub_base::log::Level::Info, zub_base::log::max_level()))
        return;
    log_exit_line();
}

void dispatch_handlers(Lifecycle phase)
{
    frame::lifecycle(phase);

    // A snapshot: handlers registered during the dispatch wait for the next one.
    std::vector<Handler> handlers = state().handlers[slot(phase)];
    if (handlers.empty())
        return;
    bool panicked = false;
    zub_reactive::batch([&] {
        for (const Handler& handler : handlers) {
            try {
                handler();
            } catch (...) {
                panicked = true;
                ZUB_WARN(TARGET, "an on_lifecycle({}) handler panicked and was contained — the app continues.",
                         zub_spec::debug_text(phase));
                notify_contained_panic();
            }
        }
    });
    if (panicked)
        zub_reactive::recover_from_panic();
}

void deliver_exit_at_process_exit() { std::atexit(at_exit); }

namespace detail {
bool exited() { return g_exited.load(); }
void reset_exited_for_tests() { g_exited.store(false); }
} // namespace detail

} // namespace zub_core::lifecycle

// This service's handlers for the tree.
ZUB_TREE_HANDLERS(lifecycle, Lifecycle, {
    .dispatch_lifecycle = lifecycle::dispatch_lifecycle,
    .reset_lifecycle_handlers = lifecycle::reset_handlers,
});
